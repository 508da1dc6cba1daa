/*
 * Shows three text reports on tabs and keeps them current while the controller's streams run. The
 * constructor builds the pages, then follows the channel's start and stop signals. Each start
 * subscribes to the change event and fetches the present texts once; both paths end in
 * onTimeStatusChanged(), which replaces all three labels together. A stop closes m_events and
 * leaves the labels alone. The font is chosen by measuring characters, since the reports are
 * aligned by column.
 */
#include "dialogs/timestatusdialog.h"

#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Veltrane {

TimeStatusDialog::TimeStatusDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__TimeStatusDialog"));
    setWindowTitle(QStringLiteral("Time Synchronization Status"));

    m_tabs = new QTabWidget(this);
    m_tracking = addPage(QStringLiteral("Tracking"), "tracking");
    m_sourceStats = addPage(QStringLiteral("Source Statistics"), "sourceStatistics");
    m_sources = addPage(QStringLiteral("Sources"), "sources");
    m_tabs->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    resize(640, 240);

    // Without a channel the dialog stays empty.
    if (const auto channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &TimeStatusDialog::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, &TimeStatusDialog::onStreamsStopped);
        // When the streams already run, their start signal has passed, so the first load is made
        // by hand.
        if (channel->isConnected())
            onStreamsStarted();
    }
}

TimeStatusDialog::~TimeStatusDialog() = default;

namespace {

// Whether the characters of the controller's tables all take the same width.
bool hasEqualAdvances(const QFont &font)
{
    // Fractional metrics, because whole-pixel ones could hide a difference: 7.2 and 7.4 would both
    // count as 7. In a proportional font the narrow "i" usually fails against "W" at once.
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('W'));
    for (const QChar c : QStringLiteral("il .:-^*#0123456789"))
        if (metrics.horizontalAdvance(c) != width)
            return false;
    return true;
}

} // namespace

QFont TimeStatusDialog::monospaceFont(const QString &family)
{
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    if (hasEqualAdvances(font))
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (hasEqualAdvances(fixed))
        return fixed;
    const QFontDatabase database;
    for (const QString &candidate : database.families()) {
        // The database's own flag is only a first filter; a family that passes it is still
        // measured.
        if (!database.isFixedPitch(candidate))
            continue;
        QFont installed(candidate);
        installed.setStyleHint(QFont::TypeWriter);
        if (hasEqualAdvances(installed))
            return installed;
    }
    // No font passed the measurement: the one asked for is used, and columns may not line up.
    return font;
}

QLabel *TimeStatusDialog::addPage(const QString &title, const char *name)
{
    const QFont font = monospaceFont();
    auto *label = new QLabel(m_tabs);
    label->setObjectName(QString::fromLatin1(name));
    // What the controller sends, unchanged: no markup, no format of our own.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tabs->addTab(label, title);
    return label;
}

void TimeStatusDialog::onStreamsStarted()
{
    const auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;
    m_events.open();
    // Connected before the reports are fetched, so a change in between is not missed.
    m_events.connect(system.data(), &SystemClientService::timeStatusChanged, this,
                     &TimeStatusDialog::onTimeStatusChanged);
    QString sources, stats, tracking;
    // A status that tests true is an error. The texts are then cleared in case some were filled
    // in, and the empty ones overwrite those of an earlier session.
    if (system->getTimeStatus(sources, stats, tracking)) {
        // Refused: shown as a failed call is, with nothing.
        sources.clear();
        stats.clear();
        tracking.clear();
    }
    onTimeStatusChanged(sources, stats, tracking);
}

void TimeStatusDialog::onStreamsStopped()
{
    m_events.close();
}

void TimeStatusDialog::onTimeStatusChanged(QString sources, QString stats, QString tracking)
{
    m_sources->setText(sources);
    m_sourceStats->setText(stats);
    m_tracking->setText(tracking);
}

} // namespace Veltrane
