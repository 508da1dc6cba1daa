/*
 * Shows one tracking channel's settings, reads them from the Track service and sends back those
 * the operator changed. setupUi creates the editors and registers them with m_state, load fills
 * them, and onSave asks m_state which ones changed. While the channel's receiver is connected it
 * governs the frequency, the AGC scale and the AGC zero: mayEdit refuses them, service signals
 * refresh them and onSave leaves them out. m_receiverConnected carries that state between the
 * methods and is changed in onReceiverConnectedChanged.
 */
#include "dialogs/channeldialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "dialogs/receivercontroldialog.h"
#include "rpc/clientchannel.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

namespace Veltrane {

namespace Track = Norvastile::Proto::Track;

namespace {

// Lays the rows out in list order, so rows[0] lands in grid row 0; an empty list gives a box with
// a title and no rows. The editors are created as children of the dialog, and Qt hands them to the
// box when they join its layout.
QGroupBox *group(const QString &title, const QList<QPair<QString, QWidget *>> &rows, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    QGridLayout *grid = Form::grid(box);
    for (int row = 0; row < rows.size(); ++row)
        Form::addRow(grid, row, rows[row].first, rows[row].second);
    return box;
}

} // namespace

ChannelDialog::ChannelDialog(QSharedPointer<AppData> appData, int channel, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
    , m_state(&ErrorDialog::statusText)
    , m_channel(channel)
{
    // Qt deletes the dialog once it closes, by accept and reject as well, so whoever opens it must
    // not keep using a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The rule has to be in place before setupUi, which registers the editors and updates their
    // state. It reads m_receiverConnected when it is asked, so a change of that flag has to be
    // followed by m_state.update().
    m_state.setRule([this](const QWidget *editor) { return mayEdit(editor); });
    setupUi();
    load();
    closeWithSession(this, m_appData);
    // setupUi has already read the connection state once; from here on the status model reports
    // its changes. Without a model the receiver counts as disconnected.
    if (const auto model = m_appData->statusModel())
        connect(model.data(), &StatusModel::channelReceiverConnectedChanged, this,
                &ChannelDialog::onReceiverConnectedChanged);
    // Once the streams have stopped, the service's announcements are no longer followed; the next
    // report of a connected receiver opens the set again.
    if (const auto channel = m_appData->channel())
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, [this] { m_events.close(); });
}

ChannelDialog::~ChannelDialog() = default;

// Hands the editor to m_state, which load and onSave later ask about it by the same pointer. A new
// editor must pass through here before it is loaded.
void ChannelDialog::track(QWidget *editor)
{
    m_state.add(editor);
}

// These three are also read again in onReceiverConnectedChanged and have a change handler each, so
// another value that the receiver is to govern needs an entry in those places and a test in
// onSave.
bool ChannelDialog::isGoverned(const QWidget *editor) const
{
    return editor == m_frequency || editor == m_agcScale || editor == m_agcZero;
}

// A governed editor is refused only while the receiver is connected. For example, m_agcZero gives
// false when connected and true when not, while m_name gives true in both cases.
bool ChannelDialog::mayEdit(const QWidget *editor) const
{
    return !(m_receiverConnected && isGoverned(editor));
}

// The range and decimals go in before the value because QDoubleSpinBox clamps and rounds what it
// is given: against its default maximum, the frequency's 1480 would be cut down to 99.99. The
// editor is registered before the caller has stored the pointer, so isGoverned can't recognise it
// yet; the update at the end of setupUi runs when the pointers are set.
QDoubleSpinBox *ChannelDialog::addDoubleSpinBox(const char *name, double minimum, double maximum,
                                                double value, int decimals, double step,
                                                const QString &suffix)
{
    auto *editor = Form::editor(new QDoubleSpinBox(this));
    editor->setObjectName(QString::fromLatin1(name));
    editor->setRange(minimum, maximum);
    editor->setDecimals(decimals);
    editor->setSingleStep(step);
    editor->setSuffix(suffix);
    editor->setValue(value);
    track(editor);
    return editor;
}

// Registration is left to the caller, which does it after adding the items.
QComboBox *ChannelDialog::addComboBox(const char *name)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Builds the editors, then the groups, then the buttons, and last applies the receiver's state,
// which needs m_receiverControl and the governed editors to exist. The values given here are
// starting values; a setting that can't be read keeps them.
void ChannelDialog::setupUi()
{
    setObjectName(QStringLiteral("Veltrane__ChannelDialog"));
    // Channels count from zero in the code and from one on screen: m_channel 0 is titled Channel
    // 1.
    setWindowTitle(QStringLiteral("Channel %1 Settings").arg(m_channel + 1));

    m_name = Form::editor(new QLineEdit(this));
    m_name->setObjectName(QStringLiteral("name"));
    track(m_name);
    m_frequency = addDoubleSpinBox("frequency", 0, 6000, 1480, 1, 1, QStringLiteral(" MHz"));

    m_inputType = Form::editor(addComboBox("inputType"));
    m_inputType->addItem(QStringLiteral("Analog"), static_cast<int>(Track::IT_Analog));
    m_inputType->addItem(QStringLiteral("Norvastile"), static_cast<int>(Track::IT_Norvastile));
    track(m_inputType);

    m_source = Form::editor(addComboBox("source"));
    // The item data rely on consecutive source values in the enum: n = 1 gives S_Input1 + 0 and n
    // = 16 gives S_Input1 + 15.
    for (int n = 1; n <= 16; ++n)
        m_source->addItem(QStringLiteral("Channel %1").arg(n), static_cast<int>(Track::S_Input1) + n - 1);
    // Pair 0 is labelled 1+2 and carries S_Combiner1; pair 7 is labelled 15+16 and carries
    // S_Combiner1 + 7. These enum values must be consecutive too.
    for (int pair = 0; pair < 8; ++pair)
        m_source->addItem(QStringLiteral("Virtual NV Combiner %1+%2").arg(2 * pair + 1).arg(2 * pair + 2),
                          static_cast<int>(Track::S_Combiner1) + pair);
    track(m_source);

    const QString decibels = QStringLiteral(" dB");
    m_saturationThreshold = addDoubleSpinBox("saturationThreshold", 0, 200, 100, 1, 1, decibels);
    m_acquireThreshold = addDoubleSpinBox("acquireThreshold", 0, 200, 50, 1, 0.1, decibels);
    m_acquireHysteresis = addDoubleSpinBox("acquireHysteresis", 0.1, 50, 3, 1, 0.1, decibels);

    m_dynamicBw = new SwitchButton(this);
    m_dynamicBw->setObjectName(QStringLiteral("dynamicBwEnable"));
    m_dynamicBw->setProperty("control", QStringLiteral("switchbutton"));
    m_dynamicBw->setProperty("align", QStringLiteral("right"));
    m_dynamicBw->setChecked(true);
    track(m_dynamicBw);

    const QString hertz = QStringLiteral(" Hz");
    m_noiseBandwidthAz = addDoubleSpinBox("noiseBandwidthAz", 0.1, 5, 3, 1, 0.1, hertz);
    m_noiseBandwidthEl = addDoubleSpinBox("noiseBandwidthEl", 0.1, 5, 3, 1, 0.1, hertz);

    m_strobeDelay = Form::editor(new QSpinBox(this));
    m_strobeDelay->setObjectName(QStringLiteral("strobeDelay"));
    m_strobeDelay->setRange(0, 255);
    m_strobeDelay->setValue(0);
    m_strobeDelay->setSuffix(QStringLiteral(" usec"));
    track(m_strobeDelay);

    m_sampleDiscard = addComboBox("sampleDiscard");
    const int discards[] = {15, 20, 25, 30};
    // The percentages and the enum advance together: i = 0 pairs 15% with SD_15Percent, i = 3
    // pairs 30% with SD_15Percent + 3. A new entry in discards must keep the enum's order, and the
    // loop's limit must follow the array.
    for (int i = 0; i < 4; ++i)
        m_sampleDiscard->addItem(QStringLiteral("%1% Discard").arg(discards[i]),
                                 static_cast<int>(Track::SD_15Percent) + i);
    track(m_sampleDiscard);

    m_agcScale = addDoubleSpinBox("agcScale", -1000, 1000, 20, 1, 1, QStringLiteral(" dB/V"));
    m_agcZero = addDoubleSpinBox("agcZero", -200, 100, -100, 1, 1, QStringLiteral(" dBm"));
    const QString ohms = QStringLiteral(" Ohms");
    const QString volts = QStringLiteral(" V");
    m_amImpedance = addDoubleSpinBox("amSourceImpedance", 0, 15000, 50, 1, 1, ohms);
    m_amOffset = addDoubleSpinBox("amOffset", -5, 5, 0, 2, 0.1, volts);
    m_agcImpedance = addDoubleSpinBox("agcSourceImpedance", 0, 15000, 50, 1, 1, ohms);
    m_agcOffset = addDoubleSpinBox("agcOffset", -5, 5, 0, 2, 0.1, volts);
    // The tooltips repeat the ranges given just above, so both must be changed together.
    for (QDoubleSpinBox *impedance : {m_amImpedance, m_agcImpedance})
        impedance->setToolTip(QStringLiteral("Valid range from 0 to 15,000 Ohms."));
    for (QDoubleSpinBox *offset : {m_amOffset, m_agcOffset})
        offset->setToolTip(QStringLiteral("Valid range from -5.0 to +5.0 Volts."));

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->addWidget(group(QStringLiteral("General"),
                          {{QStringLiteral("Name:"), m_name}, {QStringLiteral("Frequency:"), m_frequency}},
                          this),
                    0, 0);
    grid->addWidget(group(QStringLiteral("Thresholds"),
                          {{QStringLiteral("Saturation Threshold"), m_saturationThreshold},
                           {QStringLiteral("Acquire Threshold:"), m_acquireThreshold},
                           {QStringLiteral("Acquire Hysteresis:"), m_acquireHysteresis}},
                          this),
                    0, 1);
    grid->addWidget(group(QStringLiteral("Tracking"),
                          {{QStringLiteral("Dynamic BW Enable:"), m_dynamicBw},
                           {QStringLiteral("Noise Bandwidth Az:"), m_noiseBandwidthAz},
                           {QStringLiteral("Noise Bandwidth El:"), m_noiseBandwidthEl}},
                          this),
                    1, 0);
    grid->addWidget(group(QStringLiteral("Receiver"),
                          {{QStringLiteral("Input Type:"), m_inputType},
                           {QStringLiteral("Input Source:"), m_source},
                           {QStringLiteral("Strobe Delay:"), m_strobeDelay},
                           {QStringLiteral("Sample Discard:"), m_sampleDiscard},
                           {QStringLiteral("AM Source Impedance"), m_amImpedance},
                           {QStringLiteral("AM Offset"), m_amOffset},
                           {QStringLiteral("AGC Scale:"), m_agcScale},
                           {QStringLiteral("AGC Zero"), m_agcZero},
                           {QStringLiteral("AGC Source Impedance"), m_agcImpedance},
                           {QStringLiteral("AGC Offset"), m_agcOffset}},
                          this),
                    2, 0, 1, 2);
    // The empty row takes up spare height, which keeps the buttons at the bottom edge.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0, 1, 2);

    m_receiverControl = Form::button(QStringLiteral("Open Rx Control"), this);
    m_receiverControl->setObjectName(QStringLiteral("openRxControl"));
    m_receiverControl->hide();
    QPushButton *apply = Form::button(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("apply"));
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_receiverControl);
    // Pushes Apply and Cancel to the right edge, whether the receiver button is visible or not.
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(apply, &QPushButton::clicked, this, &ChannelDialog::onSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_receiverControl, &QPushButton::clicked, this, &ChannelDialog::onReceiverControlClicked);
    // Enter applies; it never opens another dialog.
    DialogButtons::enterPresses(this, apply);

    bool connected = false;
    if (const auto model = m_appData->statusModel()) {
        const auto &status = model->status();
        // An index outside the reported channels must not reach the repeated field, so it counts
        // as disconnected: with 2 channels reported, m_channel 2 leaves the flag false.
        if (m_channel >= 0 && m_channel < status.track().channels_size())
            connected = status.track().channels(m_channel).receiverconnected();
    }
    onReceiverConnectedChanged(m_channel, connected);
}

// Each setting is read with its own status, so one failed read costs only its own field. Without
// the Track service nothing is loaded and the starting values stay.
void ChannelDialog::load()
{
    const auto service = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!service)
        return;
    const int ch = m_channel;
    QString name;
    double frequency = 0, saturation = 0, agcZero = 0, acquire = 0, hysteresis = 0;
    double bandwidthAz = 0, bandwidthEl = 0, agcScale = 0;
    double amImpedance = 0, amOffset = 0, agcImpedance = 0, agcOffset = 0;
    bool dynamicBw = false;
    int strobeDelay = 0;
    Track::InputType inputType = Track::IT_Analog;
    Track::Source source = Track::S_Input1;
    Track::SampleDiscard discard = Track::SD_15Percent;

    const Core::Status nameRead = service->getName(ch, name);
    const Core::Status frequencyRead = service->getFrequency(ch, frequency);
    const Core::Status inputTypeRead = service->getInputType(ch, inputType);
    const Core::Status sourceRead = service->getSource(ch, source);
    const Core::Status saturationRead = service->getSaturationThreshold(ch, saturation);
    const Core::Status agcZeroRead = service->getAgcZero(ch, agcZero);
    const Core::Status acquireRead = service->getAcquireThreshold(ch, acquire);
    const Core::Status hysteresisRead = service->getAcquireHysteresis(ch, hysteresis);
    const Core::Status dynamicBwRead = service->getDynamicBwEnable(ch, dynamicBw);
    const Core::Status bandwidthAzRead = service->getNoiseBandwidth(ch, Az, bandwidthAz);
    const Core::Status bandwidthElRead = service->getNoiseBandwidth(ch, El, bandwidthEl);
    const Core::Status strobeRead = service->getStrobeDelay(ch, strobeDelay);
    const Core::Status discardRead = service->getSampleDiscard(ch, discard);
    const Core::Status agcScaleRead = service->getAgcScale(ch, agcScale);
    const Core::Status amImpedanceRead = service->getAmSourceImpedance(ch, amImpedance);
    const Core::Status amOffsetRead = service->getAmOffsetVoltage(ch, amOffset);
    const Core::Status agcImpedanceRead = service->getAgcSourceImpedance(ch, agcImpedance);
    const Core::Status agcOffsetRead = service->getAgcOffsetVoltage(ch, agcOffset);

    // Only what was read goes into the form.
    m_state.recordAndLoad(m_name, nameRead, name);
    m_state.recordAndLoad(m_frequency, frequencyRead, frequency);
    m_state.recordAndLoad(m_inputType, inputTypeRead, static_cast<int>(inputType));
    m_state.recordAndLoad(m_source, sourceRead, static_cast<int>(source));
    m_state.recordAndLoad(m_saturationThreshold, saturationRead, saturation);
    m_state.recordAndLoad(m_agcZero, agcZeroRead, agcZero);
    m_state.recordAndLoad(m_acquireThreshold, acquireRead, acquire);
    m_state.recordAndLoad(m_acquireHysteresis, hysteresisRead, hysteresis);
    m_state.recordAndLoad(m_dynamicBw, dynamicBwRead, dynamicBw);
    m_state.recordAndLoad(m_noiseBandwidthAz, bandwidthAzRead, bandwidthAz);
    m_state.recordAndLoad(m_noiseBandwidthEl, bandwidthElRead, bandwidthEl);
    m_state.recordAndLoad(m_strobeDelay, strobeRead, strobeDelay);
    m_state.recordAndLoad(m_sampleDiscard, discardRead, static_cast<int>(discard));
    m_state.recordAndLoad(m_agcScale, agcScaleRead, agcScale);
    m_state.recordAndLoad(m_amImpedance, amImpedanceRead, amImpedance);
    m_state.recordAndLoad(m_amOffset, amOffsetRead, amOffset);
    m_state.recordAndLoad(m_agcImpedance, agcImpedanceRead, agcImpedance);
    m_state.recordAndLoad(m_agcOffset, agcOffsetRead, agcOffset);
}

// Switches the form between operator and receiver control. The signal carries a channel number, so
// reports for other channels are dropped here. setupUi also calls this directly to apply the state
// found at opening.
void ChannelDialog::onReceiverConnectedChanged(int channel, bool connected)
{
    if (channel != m_channel)
        return;
    // The flag has to be set before the update, since the rule in mayEdit reads it.
    m_receiverConnected = connected;
    m_state.update();

    const auto service = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!service)
        return;
    // The receiver's values as the controller announces them, while it
    // governs them (one set of connections, however often it is reported).
    if (connected) {
        TrackClientService *track = service.data();
        // The signals are connected before the values are read below, so that a change announced
        // in between is not missed.
        m_events.open();
        m_events.connect(track, &TrackClientService::onFrequencyChanged, this,
                         &ChannelDialog::onChannelFrequencyChanged);
        m_events.connect(track, &TrackClientService::onAgcScaleChanged, this,
                         &ChannelDialog::onChannelAgcScaleChanged);
        m_events.connect(track, &TrackClientService::onAgcZeroChanged, this,
                         &ChannelDialog::onChannelAgcZeroChanged);
    } else {
        m_events.close();
    }
    // The three values are read again on both changes: on connecting, the receiver's take over; on
    // disconnecting, the operator gets back editors that hold what the service now returns.
    double frequency = 0, agcScale = 0, agcZero = 0;
    const Core::Status frequencyRead = service->getFrequency(m_channel, frequency);
    const Core::Status agcScaleRead = service->getAgcScale(m_channel, agcScale);
    const Core::Status agcZeroRead = service->getAgcZero(m_channel, agcZero);
    m_state.recordAndLoad(m_frequency, frequencyRead, frequency);
    m_state.recordAndLoad(m_agcScale, agcScaleRead, agcScale);
    m_state.recordAndLoad(m_agcZero, agcZeroRead, agcZero);

    m_receiverControl->setVisible(connected);
}

// While the receiver governs a value, the controller's value is shown.
void ChannelDialog::onChannelFrequencyChanged(int channel, double frequency)
{
    // A signal delivered after the receiver has disconnected would overwrite an editor the
    // operator may use again, so the flag is tested besides the channel.
    if (channel == m_channel && m_receiverConnected)
        m_state.load(m_frequency, frequency);
}

void ChannelDialog::onChannelAgcScaleChanged(int channel, double scale)
{
    if (channel == m_channel && m_receiverConnected)
        m_state.load(m_agcScale, scale);
}

void ChannelDialog::onChannelAgcZeroChanged(int channel, double value)
{
    if (channel == m_channel && m_receiverConnected)
        m_state.load(m_agcZero, value);
}

// Sends the changed settings one call at a time and goes on after a failure, so a single press can
// apply some settings and report errors for others. The dialog is accepted here only when finish()
// returns false.
void ChannelDialog::onSave()
{
    const auto service = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!service)
        return;
    CommandReport errors(m_appData, QStringLiteral("set channel settings"), this);

    const int ch = m_channel;
    QVector<Track::ConfigItem> ids;
    // Changed by the operator and read; a double goes out as loaded until
    // the operator changes it.
    const auto modified = [this](const QWidget *editor) { return m_state.isChanged(editor); };
    // The value of a field the operator changed (a changed field holds one).
    const auto changed = [this](const QDoubleSpinBox *box) {
        // An unchanged box gives no value, so one if statement both tests and unwraps: a threshold
        // changed from 50 to 60 gives 60, an untouched one gives nothing.
        return m_state.isChanged(box) ? m_state.value(box) : std::nullopt;
    };
    // The setter has already run when this is entered, as its status is an argument; the item is
    // listed for the save whatever that status is.
    const auto set = [&](const QString &prefix, const Core::Status &status, Track::ConfigItem id) {
        errors.add(prefix, status);
        ids.append(id);
    };

    if (modified(m_name))
        set(QStringLiteral("Channel Name -"), service->setName(ch, m_name->text()), Track::CI_Name);
    // The receiver may have connected after the operator changed the field, so the flag is tested
    // again at the time of saving.
    if (const auto value = changed(m_frequency); value && !m_receiverConnected)
        set(QStringLiteral("Frequency -"), service->setFrequency(ch, *value),
            Track::CI_Frequency);
    if (modified(m_inputType))
        set(QStringLiteral("Input Type -"),
            service->setInputType(ch, static_cast<Track::InputType>(m_inputType->currentData().toUInt())),
            Track::CI_InputType);
    if (modified(m_source))
        set(QStringLiteral("Source -"),
            service->setSource(ch, static_cast<Track::Source>(m_source->currentData().toUInt())),
            Track::CI_Source);
    if (const auto value = changed(m_saturationThreshold))
        set(QStringLiteral("Saturation Threshold -"),
            service->setSaturationThreshold(ch, *value),
            Track::CI_SaturationThreshold);
    if (const auto value = changed(m_acquireThreshold))
        set(QStringLiteral("Acquire Threshold -"),
            service->setAcquireThreshold(ch, *value), Track::CI_AcquireThreshold);
    if (const auto value = changed(m_acquireHysteresis))
        set(QStringLiteral("Acquire Hysteresis -"),
            service->setAcquireHysteresis(ch, *value),
            Track::CI_AcquireHysteresis);
    if (modified(m_dynamicBw))
        set(QStringLiteral("Dynamic Bandwidth Enable -"),
            service->setDynamicBnEnable(ch, m_dynamicBw->isChecked()), Track::CI_DynamicBwEnable);
    // The two bandwidths go together, only when both hold a value; else
    // the report says why they were not sent.
    if (modified(m_noiseBandwidthAz) || modified(m_noiseBandwidthEl)) {
        // With Az changed to 2.5 and El untouched at 3, both 2.5 and 3 are sent. The values come
        // from m_state.value() because changed() would give nothing for the untouched one.
        const std::optional<double> az = m_state.value(m_noiseBandwidthAz);
        const std::optional<double> el = m_state.value(m_noiseBandwidthEl);
        if (az && el) {
            // Az is added without an item because CI_NoiseBandwidth serves both axes and is listed
            // once, with El.
            errors.add(QStringLiteral("Az Noise Bandwidth -"), service->setNoiseBandwidth(ch, Az, *az));
            set(QStringLiteral("El Noise Bandwidth -"), service->setNoiseBandwidth(ch, El, *el),
                Track::CI_NoiseBandwidth);
        } else {
            errors.addMessage(QStringLiteral("Noise Bandwidth - ")
                              + m_state.missingNote({m_noiseBandwidthAz, m_noiseBandwidthEl}));
        }
    }
    if (modified(m_strobeDelay))
        set(QStringLiteral("Strobe Delay -"), service->setStrobeDelay(ch, m_strobeDelay->value()),
            Track::CI_StrobeDelay);
    if (modified(m_sampleDiscard))
        set(QStringLiteral("Sample Discard -"),
            service->setSampleDiscard(
                ch, static_cast<Track::SampleDiscard>(m_sampleDiscard->currentData().toUInt())),
            Track::CI_SampleDiscard);
    if (const auto value = changed(m_agcScale); value && !m_receiverConnected)
        set(QStringLiteral("AGC Scale -"), service->setAgcScale(ch, *value),
            Track::CI_AgcScale);
    if (const auto value = changed(m_agcZero); value && !m_receiverConnected)
        set(QStringLiteral("AGC Zero -"), service->setAgcZero(ch, *value),
            Track::CI_AgcZero);
    if (const auto value = changed(m_amImpedance))
        set(QStringLiteral("AM Source Impedance -"),
            service->setAmSourceImpedance(ch, *value), Track::CI_AmImpedance);
    if (const auto value = changed(m_amOffset))
        set(QStringLiteral("AM Offset -"), service->setAmOffsetVoltage(ch, *value),
            Track::CI_AmOffset);
    if (const auto value = changed(m_agcImpedance))
        set(QStringLiteral("AGC Source Impedance -"),
            service->setAgcSourceImpedance(ch, *value), Track::CI_AgcImpedance);
    if (const auto value = changed(m_agcOffset))
        set(QStringLiteral("AGC Offset -"), service->setAgcOffsetVoltage(ch, *value),
            Track::CI_AgcOffset);

    // A flagged editor that was skipped (governed by the receiver) still
    // asks for the save, possibly of no item.
    if (m_state.anyChanged())
        errors.add(QStringLiteral("Save configuration failed with error:"), service->saveConfiguration(ch, ids));

    errors.closeWith(this);
    if (!errors.finish())
        accept();
}

void ChannelDialog::onCancel()
{
    reject();
}

void ChannelDialog::onReceiverControlClicked()
{
    // The control dialog is a child of this one, so it can't outlive it, and it is deleted when
    // finished; otherwise each press would leave one behind until this dialog goes.
    auto *control = new ReceiverControlDialog(m_appData, m_channel, this);
    control->setModal(true);
    // QDialog emits finished along with accepted or rejected, so deleteLater can be called twice;
    // Qt still deletes the object once.
    connect(control, &QDialog::accepted, control, &QObject::deleteLater);
    connect(control, &QDialog::rejected, control, &QObject::deleteLater);
    connect(control, &QDialog::finished, control, &QObject::deleteLater);
    control->show();
}

} // namespace Veltrane
