/*
 * Shows names, a clock and two time flags, fed by two sources that come and go separately. The
 * status model drives the clock and the flags, by its change signals and by showStatus, which
 * redraws both when a status arrives or goes. The channel drives the names: they are read when the
 * streams start and cleared when they stop. The slots for time and flags first ask statusKnown, so
 * a late signal cannot bring a value back after the status is gone. The constructor makes the
 * widgets before it connects the models, since the slots write to them.
 */
#include "ui/statusbar.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "widgets/iconfont.h"
#include "widgets/repolish.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpacerItem>

namespace Veltrane {

namespace {

// Names come from the controller: shown as plain text inside the markup.
QString nameText(const char *label, const QString &name)
{
    // One arg call fills both places, so a name that holds %1 is not itself filled in.
    return QStringLiteral("%1:<b><i>%2</i></b>").arg(QLatin1String(label), name.toHtmlEscaped());
}

} // namespace

// The widgets are children of the bar, which deletes them; the pointers here only refer to them.
class StatusBarPrivate
{
public:
    QSharedPointer<AppData> appData;
    QLabel *systemLabel = nullptr;
    QLabel *userLabel = nullptr;
    QLabel *clockLabel = nullptr;
    QPushButton *timeStatusButton = nullptr;
    // Opened and closed with the streams; the connection for name changes is made through it.
    StreamGate events;
};

StatusBar::StatusBar(QSharedPointer<AppData> appData, QWidget *parent)
    : QFrame(parent), d_ptr(new StatusBarPrivate)
{
    Q_D(StatusBar);
    d->appData = std::move(appData);
    setObjectName(QStringLiteral("Veltrane__StatusBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto label = [this](const char *name) {
        auto *widget = new QLabel(this);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    d->systemLabel = label("systemLabel");
    d->systemLabel->setTextFormat(Qt::RichText);
    d->userLabel = label("userLabel");
    d->userLabel->setTextFormat(Qt::RichText);
    d->clockLabel = label("clockLabel");
    d->clockLabel->setTextFormat(Qt::PlainText);

    d->timeStatusButton = new QPushButton(this);
    d->timeStatusButton->setObjectName(QStringLiteral("timeStatusButton"));
    d->timeStatusButton->setFixedSize(14, 14);
    d->timeStatusButton->setFont(IconFont::font(13));
    d->timeStatusButton->setText(IconFont::text(IconFont::Clock));
    d->timeStatusButton->setToolTip(QStringLiteral("Time Synchronization Status"));
    d->timeStatusButton->setProperty("control", QStringLiteral("infobutton"));

    auto *row = new QHBoxLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(d->systemLabel);
    row->addWidget(d->userLabel);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(d->clockLabel);
    row->addWidget(d->timeStatusButton);

    connect(d->timeStatusButton, &QPushButton::clicked, this, &StatusBar::timeStatusClicked);

    // Without application data the bar keeps its empty labels and makes no connection but the
    // button's click.
    if (!d->appData)
        return;
    if (auto model = d->appData->statusModel()) {
        connect(model.data(), &StatusModel::timeSynchronizedChanged, this,
                &StatusBar::onTimeSynchronizedChanged);
        connect(model.data(), &StatusModel::timeValidChanged, this, &StatusBar::onTimeValidChanged);
        // Queued, so a tick is handled when the event loop comes round, possibly after the status
        // has gone; onTimeChanged checks for that.
        connect(model.data(), &StatusModel::timeTick, this, &StatusBar::onTimeChanged,
                Qt::QueuedConnection);
        connect(model.data(), &StatusModel::controllerStatusChanged, this, &StatusBar::showStatus);
    }
    // Made while a status is known (a window opened later): its time at
    // once, not from the next whole second.
    showStatus();
    if (auto channel = d->appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &StatusBar::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, &StatusBar::onStreamsStopped);
        // A channel already connected may have sent its start signal before this bar was made, so
        // the slot is called by hand.
        if (channel->isConnected())
            onStreamsStarted();
    }
}

StatusBar::~StatusBar() = default;

// Counts in UTC and drops the milliseconds: 90061999 is one day, one hour, one minute and one
// second past the epoch, and gives "01-02-1970 01:01:01 UTC".
QString StatusBar::clockText(int64_t time)
{
    // The C locale: digits as they are written here in every locale.
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(time, Qt::UTC),
                                 QStringLiteral("MM-dd-yyyy hh:mm:ss"))
           + QStringLiteral(" UTC");
}

void StatusBar::onStreamsStarted()
{
    Q_D(StatusBar);
    if (!d->appData)
        return;
    // While the model holds no controller status, the two slots ignore these values.
    if (auto model = d->appData->statusModel()) {
        onTimeSynchronizedChanged(model->status().timesynchronized());
        onTimeValidChanged(model->status().timevalid());
    }
    if (auto system = findService<SystemClientService>(d->appData.data())) {
        d->events.open();
        d->events.connect(system.data(), &SystemClientService::nameChanged, this, &StatusBar::onNameChanged);
        // A refused read shows no name, as a failed call does.
        QString name;
        if (system->getName(name))
            name.clear();
        onNameChanged(name);
    }
    if (auto auth = findService<AuthClientService>(d->appData.data()))
        d->userLabel->setText(
            nameText("User", QString::fromStdString(auth->accessToken().username())));
}

void StatusBar::onStreamsStopped()
{
    Q_D(StatusBar);
    // The clock and the flags are left alone here: they follow the status model, not the streams.
    d->events.close();
    d->systemLabel->clear();
    d->userLabel->clear();
}

void StatusBar::onNameChanged(QString name)
{
    Q_D(StatusBar);
    d->systemLabel->setText(nameText("System", name));
}

// Without a status model there is nothing to wait for: what is given shows.
bool StatusBar::statusKnown() const
{
    Q_D(const StatusBar);
    const QSharedPointer<StatusModel> model = d->appData ? d->appData->statusModel() : nullptr;
    return !model || model->hasControllerStatus();
}

// The controller's time and its flags, or without a status no time and
// neither flag set.
void StatusBar::showStatus()
{
    Q_D(StatusBar);
    const QSharedPointer<StatusModel> model = d->appData ? d->appData->statusModel() : nullptr;
    if (!model)
        return;
    const bool known = model->hasControllerStatus();
    // The 0 is not shown: statusKnown is false in that case, so onTimeChanged writes the no-value
    // text instead.
    onTimeChanged(known ? model->status().time() : 0);
    for (const char *flag : {"synchronized", "valid"}) {
        // The first letter tells the two flags apart. Setting an invalid QVariant removes a
        // dynamic property, so an unknown flag is neither true nor false to a style rule.
        const QVariant value = known ? QVariant(flag[0] == 's' ? model->status().timesynchronized()
                                                               : model->status().timevalid())
                                     : QVariant();
        // Style rules see a changed property only after a repolish, which is skipped when nothing
        // changed.
        if (d->timeStatusButton->property(flag) != value) {
            d->timeStatusButton->setProperty(flag, value);
            repolish(d->timeStatusButton);
        }
    }
}

void StatusBar::onTimeChanged(int64_t time)
{
    Q_D(StatusBar);
    // A tick queued before the status went is late: no time.
    d->clockLabel->setText(statusKnown() ? clockText(time) : ReadoutText::noValue());
}

void StatusBar::onTimeSynchronizedChanged(bool synced)
{
    Q_D(StatusBar);
    // Keeps the button without the property while the status is unknown, as showStatus left it.
    if (!statusKnown())
        return;
    d->timeStatusButton->setProperty("synchronized", synced);
    repolish(d->timeStatusButton);
}

void StatusBar::onTimeValidChanged(bool valid)
{
    Q_D(StatusBar);
    if (!statusKnown())
        return;
    d->timeStatusButton->setProperty("valid", valid);
    repolish(d->timeStatusButton);
}

} // namespace Veltrane
