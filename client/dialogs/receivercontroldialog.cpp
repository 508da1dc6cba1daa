/*
 * Shows one channel's receiver settings and writes back those the operator changed. The
 * constructor builds the editors, registers each with m_state, and load() reads the values with
 * blocking calls, recording the status of every read beside its editor. onSave() sends the changed
 * settings one by one and then asks the receiver to apply them; onZeroAgc() is a separate,
 * immediate command. Both run the event loop around their calls, during which a receiver
 * disconnect can close or delete the dialog, so each checks its OpenGuard before going on.
 */
#include "dialogs/receivercontroldialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "rpc/clientchannel.h"
#include "services/receiverclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

// The combo box lists these in the order of the enum values, since QMap iterates by key, whatever
// the order written here. M_Unknown has no entry, so it cannot be chosen.
const QMap<int, QString> ReceiverControlDialog::modulationNames = {
    {Receiver::M_BPSK, QStringLiteral("bpsk")},
    {Receiver::M_AnalogFm, QStringLiteral("analog fm")},
    {Receiver::M_PcmFmSingleSymbol, QStringLiteral("pcm/fm single symbol")},
    {Receiver::M_PcmFmTrellis, QStringLiteral("pcm/fm trellis")},
    {Receiver::M_SoqpskTg, QStringLiteral("soqpsk-tg")},
    {Receiver::M_ArtmCpm, QStringLiteral("artm cpm")},
    {Receiver::M_Ldpc_4096_4_5, QStringLiteral("ldpc-4096-4/5")},
    {Receiver::M_Ldpc_4096_2_3, QStringLiteral("ldpc-4096-2/3")},
    {Receiver::M_Ldpc_4096_1_2, QStringLiteral("ldpc-4096-1/2")},
    {Receiver::M_Ldpc_1024_4_5, QStringLiteral("ldpc-1024-4/5")},
    {Receiver::M_Ldpc_1024_2_3, QStringLiteral("ldpc-1024-2/3")},
    {Receiver::M_Ldpc_1024_1_2, QStringLiteral("ldpc-1024-1/2")},
    {Receiver::M_Ldpc_4096_2_3_STC, QStringLiteral("ldpc-4096-2/3-stc")},
    {Receiver::M_Stc, QStringLiteral("stc")},
};

const QMap<int, QString> ReceiverControlDialog::ifFilterModeNames = {
    {Receiver::IFM_Auto, QStringLiteral("auto")},
    {Receiver::IFM_Manual, QStringLiteral("manual")},
};

namespace {

// Stores each key as the item's data. onSave() reads the enum value back from currentData(), so
// the texts can be reworded freely.
QComboBox *comboBox(const char *name, const QMap<int, QString> &items, QWidget *parent)
{
    auto *box = Form::editor(new QComboBox(parent));
    box->setObjectName(QString::fromLatin1(name));
    for (auto item = items.cbegin(); item != items.cend(); ++item)
        box->addItem(item.value(), item.key());
    return box;
}

QDoubleSpinBox *spinBox(const char *name, double minimum, double maximum, double value,
                        const QString &suffix, QWidget *parent)
{
    auto *box = Form::editor(new QDoubleSpinBox(parent));
    box->setObjectName(QString::fromLatin1(name));
    // The range has to be set before the value: a new QDoubleSpinBox ends at 99.99 and would clamp
    // a start value of 1480 to that.
    box->setRange(minimum, maximum);
    // Also set before the value, which the box rounds to its decimals: 12.34 would show as 12.3.
    box->setDecimals(1);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

// A message box without buttons that shows while blocking calls run.
QMessageBox *pleaseWait(const QString &title, const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setStandardButtons(QMessageBox::NoButton);
    return box;
}

// Hides the box at once but destroys it only when control is back in the event loop, so it is
// still valid when this returns.
void dismiss(QMessageBox *box)
{
    box->close();
    box->deleteLater();
}

} // namespace

ReceiverControlDialog::ReceiverControlDialog(QSharedPointer<AppData> appData, int channel,
                                             QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
    , m_state(&ErrorDialog::statusText)
    , m_channel(channel)
{
    // Set before setupUi() adds the editors. mayEdit() looks at the mode box only when asked about
    // the IF filter box, and setupUi() makes the mode box first.
    m_state.setRule([this](const QWidget *editor) { return mayEdit(editor); });
    setupUi();
    load();
    closeWithSession(this, m_appData);
    if (const auto model = m_appData->statusModel())
        connect(model.data(), &StatusModel::channelReceiverConnectedChanged, this,
                &ReceiverControlDialog::onReceiverConnectedChanged);
}

ReceiverControlDialog::~ReceiverControlDialog() = default;

// Picks the unit by size and keeps six significant digits without trailing zeros: 500 gives "500
// Hz", 250000 gives "250 kHz" and 1234567 gives "1.23457 MHz". The unit is chosen before rounding,
// so 999999.9 reads "1000 kHz".
QString ReceiverControlDialog::bandwidthText(double hertz)
{
    if (hertz < 1000)
        return QStringLiteral("%1 Hz").arg(hertz, 0, 'g', 6);
    if (hertz < 1000000)
        return QStringLiteral("%1 kHz").arg(hertz / 1000, 0, 'g', 6);
    return QStringLiteral("%1 MHz").arg(hertz / 1000000, 0, 'g', 6);
}

void ReceiverControlDialog::setupUi()
{
    setObjectName(QStringLiteral("Veltrane__ReceiverControlDialog"));
    // Channels count from 0 in the code and from 1 for the operator: m_channel 0 is titled
    // "Channel 1".
    setWindowTitle(QStringLiteral("Channel %1 Receiver Control").arg(m_channel + 1));

    m_frequency = spinBox("frequency", 0, 6000, 1480, QStringLiteral(" MHz"), this);
    m_state.add(m_frequency);
    m_modulation = comboBox("modulation", modulationNames, this);
    m_state.add(m_modulation);
    m_bitRate = spinBox("bitRate", 0, 500000000, 1000000, QStringLiteral(" bps"), this);
    m_state.add(m_bitRate);
    m_agcScale = spinBox("agcScale", -1000, 1000, 20, QStringLiteral(" dB/V"), this);
    m_state.add(m_agcScale);
    m_ifFilterMode = comboBox("ifFilterMode", ifFilterModeNames, this);
    m_state.add(m_ifFilterMode);
    // Starts empty, because the choices depend on the receiver; load() fills it with the
    // bandwidths the receiver supports.
    m_ifFilter = comboBox("ifFilter", {}, this);
    m_state.add(m_ifFilter);
    // Connected only after the mode box has its items: adding the first one selects it and would
    // already call the slot.
    connect(m_ifFilterMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ReceiverControlDialog::onIfFilterModeChanged);

    QGridLayout *grid = Form::grid(this);
    int row = 0;
    Form::addRow(grid, row++, QStringLiteral("Frequency:"), m_frequency);
    Form::addRow(grid, row++, QStringLiteral("Modulation:"), m_modulation);
    Form::addRow(grid, row++, QStringLiteral("Bit Rate:"), m_bitRate);
    Form::addRow(grid, row++, QStringLiteral("IF Filter Mode:"), m_ifFilterMode);
    Form::addRow(grid, row++, QStringLiteral("IF Filter:"), m_ifFilter);
    Form::addRow(grid, row++, QStringLiteral("AGC Scale:"), m_agcScale);
    QHBoxLayout *buttons = Form::addFoot(grid, row, 6);

    QPushButton *zero = Form::button(QStringLiteral("Zero AGC"), this);
    zero->setObjectName(QStringLiteral("zeroAgc"));
    QPushButton *apply = Form::button(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("apply"));
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // The foot starts with a stretch: "Zero AGC" goes before it.
    buttons->insertWidget(0, zero);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    apply->setFocus();

    connect(apply, &QPushButton::clicked, this, &ReceiverControlDialog::onSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(zero, &QPushButton::clicked, this, &ReceiverControlDialog::onZeroAgc);
    DialogButtons::enterPresses(this, apply);
}

// Makes all the reads first and fills the editors afterwards. Each read keeps its own status, so
// one that fails affects its own editor and not the others. Without the service the editors keep
// the values from setupUi().
void ReceiverControlDialog::load()
{
    const auto service =
        m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;
    const int ch = m_channel;
    // These only give the out parameters a defined value for a read that fails; the status
    // recorded with each one tells whether it counts.
    double frequency = 0, bitRate = 0, agcScale = 0, bandwidth = 0;
    Receiver::Modulation modulation = Receiver::M_Unknown;
    Receiver::IfFilterMode mode = Receiver::IFM_Unknown;
    QVector<double> bandwidths;

    const Core::Status frequencyRead = service->getFrequency(ch, frequency);
    const Core::Status modulationRead = service->getModulation(ch, modulation);
    const Core::Status bitRateRead = service->getBitRate(ch, bitRate);
    const Core::Status agcScaleRead = service->getAgcScale(ch, agcScale);
    const Core::Status modeRead = service->getIfFilterMode(ch, mode);
    const Core::Status bandwidthsRead = service->getSupportedIfFilterBandwidths(ch, bandwidths);
    const Core::Status bandwidthRead = service->getIfFilterBandwidth(ch, bandwidth);
    m_state.recordAndLoad(m_frequency, frequencyRead, frequency);
    m_state.recordAndLoad(m_modulation, modulationRead, static_cast<int>(modulation));
    m_state.recordAndLoad(m_bitRate, bitRateRead, bitRate);
    m_state.recordAndLoad(m_agcScale, agcScaleRead, agcScale);
    m_state.recordAndLoad(m_ifFilterMode, modeRead, static_cast<int>(mode));
    {
        // Adding the first item moves the box from no selection to index 0, a change that does not
        // come from the operator; the guard spans the filling for that reason.
        const FormState::Loading loading(m_state);
        // A Status tests true when it holds an error, so this is the case where the list was read.
        // The raw bandwidth in hertz is kept as item data, because the text is rounded and could
        // not be turned back exactly.
        if (!bandwidthsRead)
            for (double b : bandwidths)
                m_ifFilter->addItem(bandwidthText(b), b);
    }
    // This editor depends on two reads. A failed list is reported first, since without choices the
    // current bandwidth has nothing to match; otherwise the status of the bandwidth itself counts.
    // The items have to be in place before this call.
    m_state.recordAndLoad(m_ifFilter, bandwidthsRead ? bandwidthsRead : bandwidthRead, bandwidth);
    // Comes last because whether the IF filter may be edited depends on the mode loaded above.
    m_state.update();
}

bool ReceiverControlDialog::isAutoFilter() const
{
    // With no item selected, currentData() is invalid and toInt() gives 0, which says nothing
    // about the mode. mayEdit() therefore checks the index before it relies on this.
    return m_ifFilterMode->currentData().toInt() == Receiver::IFM_Auto;
}

bool ReceiverControlDialog::mayEdit(const QWidget *editor) const
{
    // The IF filter is chosen only in a mode that is known and not auto.
    return editor != m_ifFilter || (m_ifFilterMode->currentIndex() >= 0 && !isAutoFilter());
}

void ReceiverControlDialog::onIfFilterModeChanged(int)
{
    // Has the rule from the constructor evaluated again, so the IF filter box follows the mode:
    // live in manual, not in auto.
    m_state.update();
}

void ReceiverControlDialog::onReceiverConnectedChanged(int channel, bool connected)
{
    // The signal covers all channels, so others are ignored. It can arrive while onSave() or
    // onZeroAgc() runs the event loop; reject() then closes the dialog beneath them, which their
    // guards notice.
    if (channel == m_channel && !connected)
        reject();
}

// Sends only changed settings, each with its own line in the report, so one refusal does not keep
// the rest from being tried. The dialog closes only if nothing failed; otherwise it stays open
// with the operator's entries.
void ReceiverControlDialog::onSave()
{
    const auto service =
        m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;

    // Made before the first processEvents(), since from there on the dialog may be closed or
    // deleted. After each such call the guard is asked before any member is touched.
    const OpenGuard guard(this);
    // The box is a child of this dialog and would be deleted with it; the QPointer turns null
    // then, so the checks below do not reach a dead object.
    QPointer<QMessageBox> wait =
        pleaseWait(QStringLiteral("Apply Settings"),
                   QStringLiteral("Applying settings to receiver. Please Wait."), this);
    wait->show();
    // The calls below block this thread, so the box must get its chance to be drawn now.
    QCoreApplication::processEvents();
    // A disconnect handled meanwhile has finished the dialog, or deleted it.
    if (!guard.isOpen()) {
        if (wait)
            dismiss(wait);
        return;
    }

    CommandReport errors(m_appData, QStringLiteral("set receiver settings"), this);

    const int ch = m_channel;
    // Changed by the operator and read; a double goes out as loaded until
    // the operator changes it.
    const auto modified = [this](const QWidget *editor) { return m_state.isChanged(editor); };
    // Gives an empty optional for an unchanged box. The callers test whether there is a value, not
    // what it is, so an AGC scale changed from 20 to 0 is still sent.
    const auto changed = [this](const QDoubleSpinBox *box) {
        return m_state.isChanged(box) ? m_state.value(box) : std::nullopt;
    };
    if (const auto frequency = changed(m_frequency))
        errors.add(QStringLiteral("Frequency -"), service->setFrequency(ch, *frequency));
    if (modified(m_modulation))
        errors.add(
            QStringLiteral("Modulation -"),
            service->setModulation(ch, static_cast<Receiver::Modulation>(m_modulation->currentData().toInt())));
    if (const auto bitRate = changed(m_bitRate))
        errors.add(QStringLiteral("Bit Rate -"), service->setBitRate(ch, *bitRate));
    if (const auto agcScale = changed(m_agcScale))
        errors.add(QStringLiteral("AGC Scale -"), service->setAgcScale(ch, *agcScale));
    // The mode goes out before the bandwidth, so after a switch from auto to manual with a new
    // filter the receiver is in manual mode when the filter arrives.
    if (modified(m_ifFilterMode))
        errors.add(QStringLiteral("IF Filter Mode -"),
                   service->setIfFilterMode(ch, static_cast<Receiver::IfFilterMode>(m_ifFilterMode->currentData().toInt())));
    // Being changed is not enough: an operator may pick another filter in manual mode and then
    // switch to auto. The filter still counts as changed, but mayEdit() is false and the bandwidth
    // is not sent.
    if (modified(m_ifFilter) && mayEdit(m_ifFilter))
        errors.add(QStringLiteral("IF Filter -"), service->setIfFilterBandwidth(ch, m_ifFilter->currentData().toDouble()));
    // Any flag asks for the apply, the IF filter's too while in auto mode.
    if (m_state.anyChanged())
        errors.add(QString(), service->applySettings(ch));

    if (wait)
        dismiss(wait);
    // Lets the box disappear and delivers events that queued up during the blocking calls, a
    // disconnect among them; hence the second check of the guard.
    QCoreApplication::processEvents();
    // Closed meanwhile: nothing to report over.
    if (!guard.isOpen())
        return;
    errors.closeWith(this);
    if (!errors.finish())
        accept();
}

void ReceiverControlDialog::onCancel()
{
    reject();
}

// Acts on the receiver at once, with no apply step, and leaves the form alone: edits not yet
// applied stay as they are.
void ReceiverControlDialog::onZeroAgc()
{
    const auto service =
        m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;

    CommandReport errors(m_appData, QStringLiteral("zero AGC"), this);

    const OpenGuard guard(this);
    QPointer<QMessageBox> wait = pleaseWait(
        QStringLiteral("Zero AGC"), QStringLiteral("Zeroing receiver AGC. Please Wait."), this);
    // Unlike show(), open() makes the box window-modal, so this dialog takes no clicks while the
    // events are handled.
    wait->open();
    QCoreApplication::processEvents();
    // A disconnect handled just now may have closed the dialog, and then the command is not sent.
    // The guard is a local, so asking it is fine even if the dialog is gone, while m_channel is
    // read only after it says open.
    if (guard.isOpen())
        errors.add(QString(), service->zeroAgc(m_channel));
    if (wait)
        dismiss(wait);
    QCoreApplication::processEvents();
    if (!guard.isOpen())
        return;
    errors.closeWith(this);
    // The result is not needed: the dialog stays open whether or not the command succeeded.
    errors.finish();
}

} // namespace Veltrane
