#include "ui/truenorthwizard.h"

#include "dialogs/formguard.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/readvalue.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "state/inputmanager.h"
#include "state/readouttext.h"
#include "ui/truenorthpages.h"
#include "ui/truenorthrules.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/unreadmark.h"

#include "nv-track.pb.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace Veltrane {

using namespace TrueNorth;

namespace {

// The width of a page in a wizard of the initial width.
constexpr int PageWidth = 486;

} // namespace

TrueNorthWizard::TrueNorthWizard(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizard(parent), m_appData(std::move(appData))
{
    setDefaultProperty("QDoubleSpinBox", "value", SIGNAL(valueChanged(double)));
    setWizardStyle(QWizard::ModernStyle);
    setWindowTitle(QStringLiteral("True North Wizard"));
    // Next on the sun pages sends commands: Enter in a field presses nothing.
    setOption(QWizard::NoDefaultButton, true);
    DialogButtons::enterPresses(this, nullptr);
    // Its pages have the operator point the antenna with the arrow keys.
    InputManager::setJogWindow(this);

    setPage(Page_Intro, new IntroPage(m_appData));
    setPage(Page_Method, new MethodPage(m_appData));
    setPage(Page_Settings, new SettingsPage(m_appData));
    setPage(Page_Receiver, new ReceiverPage(m_appData));
    setPage(Page_Manual, new ManualPage(m_appData));
    setPage(Page_KnownLocation, new KnownLocationPage(m_appData));
    setPage(Page_FindSun, new FindSunPage(m_appData));
    auto *trackSun = new TrackSunPage(m_appData);
    connect(trackSun, &TrackSunPage::rangeNarrowed, this, [this] {
        m_narrowed = true;
        m_restoredAtLoss = false;
    });
    setPage(Page_TrackSun, trackSun);
    setPage(Page_FindBoresight, new FindBoresightPage(m_appData));
    setPage(Page_TrackBoresight, new TrackBoresightPage(m_appData));
    setPage(Page_Finish, new FinishPage(m_appData));

    resize(512, 400);
    // The wizard sizes itself by a page's minimum size when it shows the
    // page. Polished now, the pages have their style sheet's fonts and
    // paddings by then; their minimum sizes leave out how tall their
    // wrapped texts grow at the page's width.
    for (int id : pageIds()) {
        QWizardPage *p = page(id);
        p->ensurePolished();
        if (QLayout *layout = p->layout(); layout && layout->hasHeightForWidth())
            p->setMinimumHeight(layout->totalHeightForWidth(qMax(PageWidth, layout->totalMinimumSize().width())));
    }

    connect(this, &QDialog::accepted, this, &TrueNorthWizard::cleanup);
    connect(this, &QDialog::rejected, this, &TrueNorthWizard::cleanup);
    // Every deliberate disconnect (Exit, Change Server, power suspend, a
    // cancelled log-in) cancels it while the link is up, clean-up and all;
    // with a lost link it just closes.
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::aboutToDisconnect, this, [this] {
            if (!isVisible())
                return;
            m_wayOut = true;
            reject();
            m_wayOut = false;
        });
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &TrueNorthWizard::onStreamsStarted);
    }
    // A log-in that cannot be renewed: the token goes before a cancelled
    // log-in disconnects, so the range is loaded back now.
    if (const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId()))
        connect(auth.data(), &AuthClientService::aboutToLoseLogin, this, &TrueNorthWizard::onLoginLost);
    closeWithSession(this, m_appData);
}

int TrueNorthWizard::nextId() const
{
    const bool sun = field(QStringLiteral("method.sun")).toBool();
    const bool boresight = field(QStringLiteral("method.boresight")).toBool();
    switch (currentId()) {
    case Page_Intro:
        return Page_Method;
    case Page_Method:
        return sun ? Page_Settings : boresight ? Page_Receiver : Page_Manual;
    case Page_Settings:
        return Page_Receiver;
    case Page_Receiver:
        return Page_Manual;
    case Page_Manual:
        return sun ? Page_FindSun : boresight ? Page_FindBoresight : Page_KnownLocation;
    case Page_KnownLocation:
    case Page_TrackSun:
    case Page_TrackBoresight:
        return Page_Finish;
    case Page_FindSun:
        return Page_TrackSun;
    case Page_FindBoresight:
        return Page_TrackBoresight;
    default:
        return -1;
    }
}

bool TrueNorthWizard::validateCurrentPage()
{
    if (!QWizard::validateCurrentPage())
        return false;
    // The sun tracking step runs on the narrowed range only: refused, the
    // operator stays on the find page.
    if (currentId() == Page_FindSun && nextId() == Page_TrackSun) {
        if (auto *trackSun = qobject_cast<TrackSunPage *>(page(Page_TrackSun)))
            return trackSun->narrowRange();
    }
    return true;
}

void TrueNorthWizard::cleanup()
{
    // Undoes the narrowed bandwidth range of the sun tracking page.
    if (!std::exchange(m_restoredAtLoss, false))
        restoreRange(m_wayOut);
    m_narrowAgain = false;
}

void TrueNorthWizard::restoreRange(bool wayOut)
{
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!channel || !channel->isConnected() || !track)
        return;
    const Core::Status loaded = track->loadConfiguration(-1, {Norvastile::Proto::Track::CI_DynamicBwRange});
    m_narrowed = false;
    if (!loaded)
        return;
    // Not run here: a disconnect or the log-in dialog is on its way. Over
    // the control window, as the wizard may be closing.
    QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    const QString controller = channel->target().toHtmlEscaped();
    CommandReport report(m_appData, QStringLiteral("restore the tracking bandwidth range of %1").arg(controller),
                         over);
    report.add(QStringLiteral("Load Configuration -"), loaded);
    report.addMessage(QStringLiteral("%1 keeps the narrowed range until its stored range is loaded again: open "
                                     "the True North Wizard while connected to it and close it.")
                          .arg(controller));
    // On the way out of the session the operator still has to see it, over
    // whatever opens next and before the program ends; within the session
    // it goes with it.
    keepReport(report.finishWithoutWaiting(), m_appData, wayOut);
}

void TrueNorthWizard::onLoginLost()
{
    if (!isVisible() || m_restoredAtLoss)
        return;
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    const bool narrowed = m_narrowed;
    restoreRange(true);
    m_restoredAtLoss = true;
    m_narrowAgain = narrowed;
    m_lossSession = channel ? channel->sessionNumber() : 0;
}

void TrueNorthWizard::onStreamsStarted()
{
    // The session goes on after a new log-in of the same user: the sun
    // tracking page's range as it was.
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    if (!isVisible() || !m_restoredAtLoss || !channel || !channel->mayCommand() ||
        channel->sessionNumber() != m_lossSession)
        return;
    m_restoredAtLoss = false;
    if (std::exchange(m_narrowAgain, false)) {
        // Refused now: not on the wide range either, back to the find page.
        auto *trackSun = qobject_cast<TrackSunPage *>(page(Page_TrackSun));
        if (trackSun && !trackSun->narrowRange() && currentId() == Page_TrackSun)
            back();
    }
}

IntroPage::IntroPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Introduction"));
    setSubTitle(QStringLiteral("True North Overview"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "This wizard will guide you through True Northing of your Norvastile Antenna System.\r\n\r\n"
        "The following pages require that your system is ready for motion and receiver(s) are "
        "tuned to an appropriate frequency.")));
    layout->addStretch(1);
}

MethodPage::MethodPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Select Method"));
    setSubTitle(QStringLiteral("Select the appropriate method"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(
        QStringLiteral("Please select the method to use for True Northing of the antenna system.\r\n")));
    auto *sun = new QRadioButton(QStringLiteral("Sun"));
    auto *boresight = new QRadioButton(QStringLiteral("Boresight"));
    auto *landmark = new QRadioButton(QStringLiteral("Landmark"));
    layout->addWidget(sun);
    layout->addWidget(boresight);
    layout->addWidget(landmark);
    layout->addStretch(1);
    registerField(QStringLiteral("method.sun"), sun);
    registerField(QStringLiteral("method.boresight"), boresight);
    registerField(QStringLiteral("method.landmark"), landmark);
    sun->setChecked(true);
}

FinishPage::FinishPage(QSharedPointer<AppData> appData, QWidget *parent)
    : QWizardPage(parent), m_appData(std::move(appData))
{
    setTitle(QStringLiteral("Finished"));
    setSubTitle(QStringLiteral("True North completed"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral(
        "The true north process is now complete. This wizard may be run again at anytime to change "
        "or refine the true north offset.")));
    layout->addSpacing(16);
    m_result = wrappedLabel(QString());
    m_result->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_result);
    layout->addStretch(1);
}

void FinishPage::initializePage()
{
    const auto motion = m_appData->getService<MotionClientService>(MotionClientService::serviceId());
    const auto offset = readValue<double>([&](double &value) {
        return motion ? motion->getOffset(Az, value) : Core::Status(ErrorUnknown, QString());
    });
    // An offset that could not be read shows no number, and says why.
    markUnread(m_result, offset.status);
    m_result->setEnabled(offset.value.has_value());
    if (!offset.value) {
        m_result->setText(QStringLiteral("True North Offset could not be read."));
        return;
    }
    m_result->setText(QStringLiteral("True North Offset is <b>%1</b>.")
                          .arg(ReadoutText::number(*offset.value, 3, QStringLiteral("°"))));
}

} // namespace Veltrane
