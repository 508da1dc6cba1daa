/*
 * Shows the signal level, marks, name and auto-Rx switch of each receiver channel, in banks of
 * four, and sends the operator's choices to the track service. Levels and marks come from the
 * status model and count only while statusKnown(); names, switches and thresholds are read from
 * the service when the streams start and then follow its events. Levels are stored as they arrive
 * and written to the labels at the frame tick. FormState remembers what the controller last gave
 * for each control, so a refused command can be taken back. The show functions block signals while
 * they set controls, so that they send nothing.
 */
#include "ui/rssipanel.h"

#include "dialogs/channeldialog.h"
#include "rpc/clientchannel.h"
#include "rpc/readvalue.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "state/guipacing.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "ui/panelgroupbox.h"
#include "widgets/agcmeterbutton.h"
#include "widgets/commandreport.h"
#include "widgets/deliberatechoice.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/frameclock.h"
#include "widgets/gainwidget.h"
#include "widgets/iconfont.h"
#include "widgets/switchbutton.h"
#include "widgets/valuelabel.h"

#include "nv-track.pb.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <utility>

namespace Veltrane {

namespace Track = Norvastile::Proto::Track;

namespace {

// Channel numbers arrive from the controller and index m_channels, so the handlers check them here
// first.
bool validChannel(int channel)
{
    return channel >= 0 && channel < RssiPanel::ChannelCount;
}

const char SaveFailed[] = "Save configuration failed with error:";

// The sender's "channel" property, -1 when it is not a channel number.
int senderChannel(const QObject *sender)
{
    bool ok = false;
    // A missing sender or property leaves ok false, so it is not mistaken for channel 0.
    const uint channel = sender ? sender->property("channel").toUInt(&ok) : 0;
    return ok && channel < uint(RssiPanel::ChannelCount) ? int(channel) : -1;
}

} // namespace

RssiPanel::RssiPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_banks(new QStackedWidget),
      m_meters(new QButtonGroup(this)),
      m_autoRx(new SwitchButton(QStringLiteral("Auto Rx On"), QStringLiteral("Auto Rx Off"))),
      m_threshold(new QDoubleSpinBox),
      m_frequency(new QLineEdit),
      m_state(new FormState(&ErrorDialog::statusText, this))
{
    // One group holds the meters of all banks. They sit on different pages, so Qt's exclusiveness
    // among siblings would allow one checked meter per page.
    m_meters->setExclusive(true);
    for (int bank = 0; bank < BankCount; ++bank)
        m_banks->addWidget(buildBank(bank));

    auto *bankRow = new QHBoxLayout;
    bankRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int bank = 0; bank < BankCount; ++bank) {
        // Labels count from 1 while channels count from 0: bank 1 holds channels 4 to 7 and reads
        // "5 - 8".
        auto *button = new QPushButton(QStringLiteral(" %1 - %2 ").arg(4 * bank + 1).arg(4 * bank + 4));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // onBankChanged() reads the bank number back from this property, as the channel controls
        // do with "channel".
        button->setProperty("bank", bank);
        button->setProperty("control", QStringLiteral("inputmode"));
        // The outer buttons get their own alignment value and those between them "center", so that
        // a style can draw the row as one strip.
        button->setProperty("align", bank == 0 ? QStringLiteral("left")
                                     : bank == BankCount - 1 ? QStringLiteral("right")
                                                             : QStringLiteral("center"));
        connect(button, &QPushButton::clicked, this, &RssiPanel::onBankChanged);
        bankRow->addWidget(button);
        m_bankButtons[bank] = button;
    }
    bankRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Integer division gives the bank: channel 6 is in bank 1, at column 6 - 4 = 2.
    m_bankButtons[m_activeChannel / 4]->setChecked(true);
    m_banks->setCurrentIndex(m_activeChannel / 4);

    QGroupBox *group = fillWithGroupBox(this, QStringLiteral("RSSI"));
    auto *grid = new QGridLayout(group);
    grid->setSpacing(4);
    grid->setContentsMargins(4, 4, 4, 4);
    // The left column spans both rows; the bank buttons and the meters share the column beside it,
    // which takes the spare width and height.
    grid->addWidget(buildLeftColumn(), 0, 0, 2, 1);
    grid->addLayout(bankRow, 0, 1);
    grid->addWidget(m_banks, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // The single-value signals update one channel each, while the two connected to showStatus()
    // redraw every channel from the whole status.
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        StatusModel *const m = model.data();
        connect(m, &StatusModel::activeChannelChanged, this, &RssiPanel::onActiveChannelChanged);
        connect(m, &StatusModel::autoAcquireEnableChanged, this, &RssiPanel::onAutoAcquireEnableChanged);
        connect(m, &StatusModel::channelFrequencyChanged, this, &RssiPanel::onChannelFrequencyChanged);
        connect(m, &StatusModel::channelRssiChanged, this, &RssiPanel::onChannelRssiChanged);
        connect(m, &StatusModel::channelAcquiredChanged, this, &RssiPanel::onChannelAcquiredChanged);
        connect(m, &StatusModel::channelSaturatedChanged, this, &RssiPanel::onChannelSaturatedChanged);
        connect(m, &StatusModel::channelHysteresisActiveChanged, this,
                &RssiPanel::onChannelInHysteresisChanged);
        connect(m, &StatusModel::channelReceiverConnectedChanged, this,
                &RssiPanel::onChannelRxConnectedChanged);
        connect(m, &StatusModel::controllerStatusChanged, this, &RssiPanel::showStatus);
        // Channels that come or go with the status.
        connect(m, &StatusModel::channelCountChanged, this, &RssiPanel::showStatus);
    }
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    if (channel) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &RssiPanel::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, &RssiPanel::onStreamsStopped);
    }
    // clicked is emitted for the operator's clicks but not for setChecked(), so showing a state
    // from the controller does not send it back.
    connect(m_autoRx, &QPushButton::clicked, this, &RssiPanel::sendAutoRxUpdate);
    connect(m_threshold, &QDoubleSpinBox::editingFinished, this, &RssiPanel::onThresholdEdited);

    // Repaints run at the frame clock's pace and not with each status. The panel is passed as the
    // context object of the tick.
    FrameClock::connect(GuiPacing::InstrumentFrameMs, this, [this] {
        showValues();
        for (const Channel &c : m_channels)
            c.meter->refresh();
    });
    // The controls must be registered before onStreamsStopped() below, which already records a
    // state for them.
    m_state->add(m_autoRx);
    m_state->add(m_threshold);
    for (const Channel &c : m_channels)
        m_state->add(c.autoRx);
    // The switch and threshold go out together: neither without the other.
    m_state->setRule([this](const QWidget *widget) {
        return (widget != m_autoRx && widget != m_threshold) || !m_state->anyUnread({m_autoRx, m_threshold});
    });
    // Nothing read yet.
    onStreamsStopped();
    // If the link was already up when the panel was built, the start signal has gone by, so the
    // same steps run here. They come after onStreamsStopped() so that the values read replace the
    // blank state.
    if (channel && channel->isConnected())
        onStreamsStarted();
}

RssiPanel::~RssiPanel()
{
    // The spin box would report a last editingFinished when it loses the
    // focus on destruction, after this part of the panel is gone.
    disconnect(m_threshold, nullptr, this, nullptr);
}

// Makes the four channels of one bank and stores their widgets in m_channels, which the
// constructor goes through later; so the banks have to be built first.
QWidget *RssiPanel::buildBank(int bank)
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 0);
    grid->setRowStretch(2, 0);
    for (int column = 0; column < 4; ++column) {
        // The channel number: column 3 of bank 2 is 4 * 2 + 3 = 11.
        const int c = 4 * bank + column;
        Channel &channel = m_channels[c];

        channel.autoRx = new SwitchButton(IconFont::text(IconFont::Autoprefixer));
        // Under the application style sheet its rule gives the font: a
        // repolish puts back the font the switch had when it was built.
        channel.autoRx->setFont(IconFont::brandsFont(12));
        channel.autoRx->setCheckable(true);
        channel.autoRx->setChecked(true);
        channel.autoRx->setProperty("control", QStringLiteral("switchbutton"));
        // The switch, meter and settings button of a channel carry the same property, so that one
        // slot can serve all channels through senderChannel().
        channel.autoRx->setProperty("channel", c);
        connect(channel.autoRx, &QPushButton::clicked, this, &RssiPanel::sendAutoRxEnableUpdate);

        channel.meter = new AgcMeterButton;
        channel.meter->setProperty("channel", c);
        channel.meter->setName(QString());
        channel.meter->setLevel(0);
        channel.meter->setMaximum(100);
        channel.meter->setAboveThreshold(false);
        channel.meter->setInHysteresis(false);
        channel.meter->setSaturated(false);
        channel.meter->setChecked(c == m_activeChannel);
        m_meters->addButton(channel.meter);
        connect(channel.meter, &AgcMeterButton::clicked, this, &RssiPanel::onRssiMeterClicked);
        // A double click on the meter opens the same dialog as the cog button below.
        connect(channel.meter, &AgcMeterButton::doubleClicked, this, &RssiPanel::openSettings);

        // The value changes with nearly every status.
        channel.value = new ValueLabel(QStringLiteral("0"));
        channel.value->setProperty("channel", c);
        channel.value->setAlignment(Qt::AlignCenter);

        channel.settings = new QPushButton(IconFont::text(IconFont::Cog));
        channel.settings->setFont(IconFont::font(16));
        channel.settings->setProperty("control", QStringLiteral("channel-settings"));
        channel.settings->setProperty("channel", c);
        connect(channel.settings, &QPushButton::clicked, this, &RssiPanel::openSettings);

        grid->addWidget(channel.autoRx, 0, column + 1);
        grid->addWidget(channel.meter, 1, column + 1);
        grid->addWidget(channel.value, 2, column + 1);
        grid->addWidget(channel.settings, 3, column + 1);
    }
    return page;
}

// Fills in the threshold box, the auto-Rx switch and the frequency field that the constructor
// created, and adds two gain controls. The layout makes the column the parent of them all.
QWidget *RssiPanel::buildLeftColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *thresholdLabel = new QLabel(QStringLiteral("A. Rx Threshold"));
    thresholdLabel->setProperty("control", QStringLiteral("form"));
    thresholdLabel->setProperty("align", QStringLiteral("top"));
    // The box holds 1 to 100 in steps no finer than 0.1, so an edited threshold is rounded to one
    // decimal before it is compared or sent.
    m_threshold->setRange(1, 100);
    m_threshold->setDecimals(1);
    m_threshold->setSuffix(QStringLiteral(" dB"));
    m_threshold->setProperty("control", QStringLiteral("form"));
    m_threshold->setProperty("align", QStringLiteral("bottom"));
    // A wheel turn over the field would be sent when the focus leaves it.
    DeliberateChoice::guard(m_threshold);
    m_autoRx->setProperty("control", QStringLiteral("switchbutton"));

    auto *frequencyLabel = new QLabel(QStringLiteral("Active Frequency"));
    frequencyLabel->setProperty("control", QStringLiteral("form"));
    frequencyLabel->setProperty("align", QStringLiteral("top"));
    m_frequency->setProperty("control", QStringLiteral("form"));
    m_frequency->setProperty("align", QStringLiteral("bottom"));
    m_frequency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_frequency->setReadOnly(true);
    // The field is a readout: it takes neither input nor focus, so tabbing through the panel
    // passes it by.
    m_frequency->setFocusPolicy(Qt::NoFocus);

    layout->addWidget(thresholdLabel);
    layout->addWidget(m_threshold);
    layout->addWidget(m_autoRx);
    layout->addSpacing(10);
    layout->addWidget(new GainWidget(m_appData, 0));
    layout->addWidget(new GainWidget(m_appData, 1));
    layout->addSpacing(10);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(frequencyLabel);
    layout->addWidget(m_frequency);
    return column;
}

// Connects to the track service's events and then reads the present values of every channel.
// Without the service it returns, and the controls stay as onStreamsStopped() left them.
void RssiPanel::onStreamsStarted()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return;
    TrackClientService *const t = track.data();
    // The events are connected before the reads, so that a change made while the values are being
    // read is still announced to the panel. onStreamsStopped() closes them again.
    m_events.open();
    m_events.connect(t, &TrackClientService::onEnableChanged, this, &RssiPanel::onChannelEnableChanged);
    m_events.connect(t, &TrackClientService::onNameChanged, this, &RssiPanel::onChannelNameChanged);
    m_events.connect(t, &TrackClientService::onAutoRxEnableChanged, this, &RssiPanel::onChannelAutoRxEnableChanged);
    m_events.connect(t, &TrackClientService::onAutoRxSelectChanged, this, &RssiPanel::onAutoRxSelectChanged);
    for (int c = 0; c < ChannelCount; ++c) {
        // A value that could not be read is unknown, never another
        // channel's: the meter is hidden only for a channel the controller
        // calls disabled, an unknown name is empty, an unknown auto-Rx
        // switch off and an unknown frequency blank.
        const auto enable = readValue<bool>([&](bool &v) { return track->getEnable(c, v); });
        const auto name = readValue<QString>([&](QString &v) { return track->getName(c, v); });
        const auto autoRx = readValue<bool>([&](bool &v) { return track->getAutoRxEnable(c, v); });
        const auto frequency = readValue<double>([&](double &v) { return track->getFrequency(c, v); });

        // An unread enable state counts as enabled, so a failed read does not hide a channel that
        // may be in use.
        showChannelEnabled(c, enable.value.value_or(true));
        // An unread name leaves only the number: channel 2 is then labelled "3 - ".
        onChannelNameChanged(c, name.value.value_or(QString()));
        // The status goes along with the value, so the switch can tell a real "off" from a failed
        // read.
        showChannelAutoRx(c, autoRx.value.value_or(false), autoRx.status);
        showFrequency(c, frequency.value);
    }
    showStatus();
    // The switch and the threshold come from one call, so they are either both known or both
    // unread.
    const auto select = readValue<std::pair<bool, double>>(
        [&](std::pair<bool, double> &v) { return track->getAutoRxSelect(v.first, v.second); });
    if (select.value)
        onAutoRxSelectChanged(select.value->first, select.value->second);
    else
        showAutoRxSelectUnread(select.status);
}

// Puts the panel into the state of no connection. The constructor also calls it to set the
// starting state, so it must work without a service or a status.
void RssiPanel::onStreamsStopped()
{
    m_events.close();
    for (int c = 0; c < ChannelCount; ++c) {
        AgcMeterButton *meter = m_channels[c].meter;
        meter->setName(QString());
        // showStatus() does not touch this mark while the status is unknown, so the value set here
        // stays until a status is shown.
        meter->setAboveThreshold(true);
        meter->setInHysteresis(false);
        meter->setSaturated(false);
        const QSignalBlocker blocker(m_channels[c].autoRx);
        m_state->record(m_channels[c].autoRx, FormState::notConnected());
    }
    showAutoRxSelectUnread(FormState::notConnected());
    // The frequency read is the link's: gone with it.
    m_activeFrequency.reset();
    showStatus();
}

// The gate for everything taken from the status. While it is false the panel shows no levels or
// marks, and late signals for single values are dropped.
bool RssiPanel::statusKnown() const
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    return model && model->hasControllerStatus();
}

// Redraws every channel from one status. It serves a new status, a changed channel count, and the
// start and end of the streams.
void RssiPanel::showStatus()
{
    const bool known = statusKnown();
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    // While nothing is known this is an empty message with no channels, so the loop below blanks
    // each one.
    const auto status = known && model ? model->status() : Norvastile::Proto::Status::Status();
    const auto &channels = status.track().channels();
    for (int c = 0; c < ChannelCount; ++c) {
        Channel &channel = m_channels[c];
        // The status may list fewer channels than the panel has: with 4 entries, channels 0 to 3
        // are filled in and the rest blanked. Entries beyond ChannelCount are not looked at.
        if (known && c < channels.size()) {
            const auto &entry = channels.Get(c);
            // This stores the level and leaves the label pending; showValues() after the loop
            // writes it without waiting for the next frame.
            onChannelRssiChanged(c, entry.rssi());
            channel.meter->setSaturated(entry.issaturated());
            channel.meter->setAboveThreshold(entry.isacquired());
            channel.meter->setInHysteresis(entry.inhysteresis());
            channel.meter->setReceiverConnected(entry.receiverconnected());
        } else {
            // No level, no number and no mark: the status does not tell.
            channel.meter->setLevel(0);
            channel.meter->setSaturated(false);
            channel.meter->setInHysteresis(false);
            channel.meter->setReceiverConnected(false);
            channel.rssi = 0;
            // Marked as shown, since showValues() would otherwise write 0 over the "no value" text
            // set next.
            channel.rssiShown = true;
            channel.value->setValue(ReadoutText::noValue());
        }
    }
    showValues();
    if (known) {
        const int active = status.track().activechannel();
        // An active channel outside the range is ignored and the last valid one kept, because
        // m_activeChannel is used as an index without a further check.
        if (validChannel(active)) {
            m_activeChannel = active;
            m_bankButtons[active / 4]->setChecked(true);
        }
    }
    checkActiveMeter();
    showFrequency(m_activeChannel, m_activeFrequency);
}

// The active channel's meter, or none while the status is unknown.
void RssiPanel::checkActiveMeter()
{
    if (statusKnown()) {
        // Checking one meter in the exclusive group unchecks the one before it. The blocker keeps
        // the meter's own signals quiet meanwhile.
        const QSignalBlocker blocker(m_channels[m_activeChannel].meter);
        m_channels[m_activeChannel].meter->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // for the loop and put back afterwards.
    m_meters->setExclusive(false);
    for (const Channel &c : m_channels) {
        const QSignalBlocker blocker(c.meter);
        c.meter->setChecked(false);
    }
    m_meters->setExclusive(true);
}

void RssiPanel::onAutoAcquireEnableChanged(Axis axis, bool enabled)
{
    // The axis is used as an index into m_acquire, so anything but the two known axes is turned
    // away first.
    if (axis != Az && axis != El)
        return;
    m_acquire[axis] = enabled;
    // The meters have one mark for both axes: with azimuth off and elevation on it is set, and it
    // goes out only when both are off.
    for (const Channel &c : m_channels)
        c.meter->setAcquireEnabled(m_acquire[Az] || m_acquire[El]);
}

// The caller has to check the channel number; the index is used here as it comes.
void RssiPanel::showChannelEnabled(int channel, bool enable)
{
    const Channel &c = m_channels[channel];
    // The casts give the list one element type, without which the loop would not compile.
    for (QWidget *widget : {static_cast<QWidget *>(c.meter), static_cast<QWidget *>(c.value),
                            static_cast<QWidget *>(c.settings)}) {
        widget->setVisible(enable);
        widget->setEnabled(enable);
    }
}

void RssiPanel::onChannelEnableChanged(int channel, bool enable)
{
    if (validChannel(channel))
        showChannelEnabled(channel, enable);
}

void RssiPanel::onChannelNameChanged(int channel, QString name)
{
    // The label counts from 1: channel 0 named "L1" reads "1 - L1".
    if (validChannel(channel))
        m_channels[channel].meter->setName(QStringLiteral("%1 - %2").arg(channel + 1).arg(name));
}

// Follows the controller's choice of channel, which may also come from a click here that it
// accepted. Without the track service nothing is changed, not even the remembered channel.
void RssiPanel::onActiveChannelChanged(int channel)
{
    if (!validChannel(channel))
        return;
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return;
    if (channel != m_activeChannel) {
        m_activeChannel = channel;
        m_bankButtons[channel / 4]->setChecked(true);
        // While the status is unknown no meter may look active, so the check mark is left to the
        // next showStatus().
        if (statusKnown())
            checkActiveMeter();
    }
    // Read also when the channel is the same as before. A failed read gives an empty value, which
    // blanks the field and does not leave an old number standing.
    const auto frequency = readValue<double>([&](double &v) { return track->getFrequency(channel, v); });
    showFrequency(m_activeChannel, frequency.value);
}

void RssiPanel::onChannelFrequencyChanged(int channel, double frequency)
{
    showFrequency(channel, frequency);
}

// The active channel's frequency, kept as read; shown only while a status
// of the controller is (the link is up), no number while it is not known.
void RssiPanel::showFrequency(int channel, std::optional<double> frequency)
{
    // Frequencies of other channels are dropped here, so callers may pass on any channel; the one
    // at stream start does so for each.
    if (channel != m_activeChannel)
        return;
    // Kept even while no status is known, so that showStatus() can show it once one arrives.
    m_activeFrequency = frequency;
    m_frequency->setText(frequency && statusKnown() ? ReadoutText::number(*frequency, 1, QStringLiteral("MHz"))
                                                    : ReadoutText::noValue());
}

void RssiPanel::onChannelRssiChanged(int channel, double rssi)
{
    if (!validChannel(channel) || !statusKnown())
        return;
    Channel &c = m_channels[channel];
    c.meter->setLevel(rssi);
    // The value label shows it at the next repaint tick, as the meter does:
    // statuses come faster than the screen is repainted.
    c.rssi = rssi;
    // Clears the flag so that the next showValues() writes the label. With levels 10, 11 and 12
    // arriving within one frame, the meter is set three times but the label once, to 12.
    c.rssiShown = false;
}

// Writes the labels whose level is new since the last call and skips the rest, so a quiet channel
// costs no text formatting.
void RssiPanel::showValues()
{
    for (Channel &c : m_channels) {
        if (c.rssiShown)
            continue;
        c.rssiShown = true;
        c.value->setValue(ReadoutText::number(c.rssi, 1));
    }
}

// Takes the controller's switch and threshold as the new loaded state. It serves the service's
// event, the read at stream start and a command of this panel that was accepted.
void RssiPanel::onAutoRxSelectChanged(bool enable, double threshold)
{
    {
        const QSignalBlocker autoRx(m_autoRx);
        const QSignalBlocker box(m_threshold);
        // Loading also sets what onThresholdEdited() compares with and what a refused command goes
        // back to.
        m_state->load(m_autoRx, enable);
        m_state->load(m_threshold, threshold);
    }
    m_state->update();
    // While the controller picks the receiver by itself the meters are disabled, so the operator
    // cannot choose a channel by clicking one.
    for (const Channel &c : m_channels)
        c.meter->setEnabled(!enable);
}

// Records why the pair is unknown, be it a failed read or no connection. The meters are enabled,
// since automatic selection is not known to be on.
void RssiPanel::showAutoRxSelectUnread(const Core::Status &read)
{
    {
        const QSignalBlocker autoRx(m_autoRx);
        const QSignalBlocker box(m_threshold);
        m_state->record({m_autoRx, m_threshold}, read);
    }
    for (const Channel &c : m_channels)
        c.meter->setEnabled(true);
}

void RssiPanel::onChannelAutoRxEnableChanged(int channel, bool enable)
{
    if (validChannel(channel))
        showChannelAutoRx(channel, enable);
}

// An unknown switch (read failed) shows off, says why in its tool tip and
// stays closed until the controller announces its state.
void RssiPanel::showChannelAutoRx(int channel, bool enable, const Core::Status &read)
{
    SwitchButton *button = m_channels[channel].autoRx;
    const QSignalBlocker blocker(button);
    // The value is loaded only when record() accepts the read; otherwise the switch keeps its
    // unread state with the status as the reason.
    if (m_state->record(button, read))
        m_state->load(button, enable);
}

// This and the three handlers below drop news that comes while no status is known; it would put
// marks back on meters that showStatus() has blanked.
void RssiPanel::onChannelSaturatedChanged(int channel, bool saturated)
{
    if (validChannel(channel) && statusKnown())
        m_channels[channel].meter->setSaturated(saturated);
}

void RssiPanel::onChannelAcquiredChanged(int channel, bool acquired)
{
    if (validChannel(channel) && statusKnown())
        m_channels[channel].meter->setAboveThreshold(acquired);
}

void RssiPanel::onChannelInHysteresisChanged(int channel, bool hysteresis)
{
    if (validChannel(channel) && statusKnown())
        m_channels[channel].meter->setInHysteresis(hysteresis);
}

void RssiPanel::onChannelRxConnectedChanged(int channel, bool connected)
{
    if (validChannel(channel) && statusKnown())
        m_channels[channel].meter->setReceiverConnected(connected);
}

void RssiPanel::onBankChanged()
{
    bool ok = false;
    // Without a sender or a bank property ok stays false and the page does not change, where a
    // bare 0 would jump to the first bank.
    const uint bank = sender() ? sender()->property("bank").toUInt(&ok) : 0;
    if (ok && bank < uint(BankCount))
        m_banks->setCurrentIndex(int(bank));
}

// The click has already moved the check mark within the group, ahead of the controller's answer.
// When the command is accepted nothing more is set here; activeChannelChanged brings the new
// channel.
void RssiPanel::onRssiMeterClicked()
{
    if (!qobject_cast<AgcMeterButton *>(sender()))
        return;
    const int channel = senderChannel(sender());
    if (channel < 0)
        return;
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return;
    // Refused: the controller's active channel is checked again (none while
    // unknown).
    CommandReport report(m_appData, QStringLiteral("set the active channel"), this);
    report.add(QStringLiteral("Active Channel -"), track->setActiveChannel(channel),
               [this] { checkActiveMeter(); });
    report.finish();
}

// editingFinished comes on Return, again when the field loses focus, and
// after a visit without an edit: only a new threshold is a command.
void RssiPanel::onThresholdEdited()
{
    // An invalid value means that no threshold was read, so there is nothing to compare with and
    // nothing is sent.
    const QVariant loaded = m_state->loaded(m_threshold);
    // With 12.5 loaded, Return on 13.0 sends the command. Accepted, 13.0 becomes the loaded value;
    // refused, the box goes back to 12.5. Either way the later loss of focus finds both equal and
    // sends nothing.
    const std::optional<double> threshold = m_state->value(m_threshold);
    if (loaded.isValid() && threshold && *threshold != loaded.toDouble())
        sendAutoRxUpdate();
}

// The switch and threshold go together: only while both are known (else
// their controls are disabled), each as the controller gave it unless the
// operator changed it. A refusal puts both back.
void RssiPanel::sendAutoRxUpdate()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    const std::optional<double> known = m_state->value(m_threshold);
    // Both values go in one call, so one that is unread would overwrite the controller's own
    // setting with a guess.
    if (!track || m_state->isUnread(m_autoRx) || !known)
        return;
    const bool enable = m_autoRx->isChecked();
    const double threshold = *known;
    CommandReport report(m_appData, QStringLiteral("set Auto Rx"), this);
    // The lambda is the step for a refusal. The branch below runs only when add() reports success,
    // so a refused setting is not saved.
    if (report.add(QStringLiteral("Auto Rx -"), track->setAutoRxSelect(enable, threshold), [this] {
            const QSignalBlocker autoRx(m_autoRx);
            const QSignalBlocker box(m_threshold);
            m_state->revert(m_autoRx);
            m_state->revert(m_threshold);
        })) {
        onAutoRxSelectChanged(enable, threshold); // the controller has them now
        // Saves just this item, with -1 where the save for one channel passes its number. A failed
        // save is reported but undoes nothing: the controller keeps using the new values.
        report.add(QLatin1String(SaveFailed), track->saveConfiguration(-1, {Track::CI_AutoRxSelect}));
    }
    report.finish();
}

// The switch has changed with the click; a refusal puts it back and is not
// saved.
void RssiPanel::sendAutoRxEnableUpdate()
{
    // The switch is found through sender(), so this slot has to be called by a switch's signal; a
    // direct call ends at the check below.
    auto *button = qobject_cast<QPushButton *>(sender());
    const int channel = senderChannel(sender());
    if (!button || channel < 0)
        return;
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return;
    const bool enable = button->isChecked();
    CommandReport report(m_appData, QStringLiteral("set Auto Rx of channel %1").arg(channel + 1), this);
    if (report.add(QStringLiteral("Auto Rx -"), track->setAutoRxEnable(channel, enable),
                   [this, channel] {
                       // Looks the switch up by channel number in m_channels and blocks its
                       // signals while the loaded state is put back.
                       SwitchButton *shown = m_channels[channel].autoRx;
                       const QSignalBlocker blocker(shown);
                       m_state->revert(shown);
                   })) {
        // Loads the new state as the one to go back to; without it a later refusal would restore
        // the state before this click.
        showChannelAutoRx(channel, enable); // the controller has the operator's choice now
        // Saved for this channel and this item alone, so other unsaved settings are not stored
        // along with it.
        report.add(QLatin1String(SaveFailed), track->saveConfiguration(channel, {Track::CI_AutoRxEnable}));
    }
    report.finish();
}

// Serves both the cog button and a double click on the meter; each carries its channel number in
// the "channel" property.
void RssiPanel::openSettings()
{
    const int channel = senderChannel(sender());
    if (channel < 0)
        return;
    // The dialog deletes itself once closed.
    auto *dialog = new ChannelDialog(m_appData, channel, window());
    // The modality has to be set before show(), as it does not affect a window that is already
    // visible. show() returns at once, so the panel goes on updating behind the dialog.
    dialog->setModal(true);
    connect(dialog, &QDialog::accepted, dialog, &QWidget::close);
    connect(dialog, &QDialog::rejected, dialog, &QWidget::close);
    dialog->show();
}

} // namespace Veltrane
