#include "dialogs/receivercontroldialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "rpc/clientchannel.h"
#include "services/receiverclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "widgets/errordialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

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

void selectData(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value, Qt::UserRole, Qt::MatchExactly);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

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
    box->setRange(minimum, maximum);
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

void dismiss(QMessageBox *box)
{
    box->close();
    box->deleteLater();
}

} // namespace

ReceiverControlDialog::ReceiverControlDialog(QSharedPointer<AppData> appData, int channel,
                                             QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
    , m_reads(&changeMap, &ErrorDialog::statusText)
    , m_channel(channel)
{
    setupUi();
    load();
    closeOnDisconnect(this, m_appData);
    if (const auto model = m_appData->statusModel())
        connect(model.data(), &StatusModel::channelReceiverConnectedChanged, this,
                &ReceiverControlDialog::onReceiverConnectedChanged);
}

ReceiverControlDialog::~ReceiverControlDialog() = default;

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
    setWindowTitle(QStringLiteral("Channel %1 Receiver Control").arg(m_channel + 1));

    m_frequency = spinBox("frequency", 0, 6000, 1480, QStringLiteral(" MHz"), this);
    changeMap.add(m_frequency);
    m_modulation = comboBox("modulation", modulationNames, this);
    changeMap.add(m_modulation);
    m_bitRate = spinBox("bitRate", 0, 500000000, 1000000, QStringLiteral(" bps"), this);
    changeMap.add(m_bitRate);
    m_agcScale = spinBox("agcScale", -1000, 1000, 20, QStringLiteral(" dB/V"), this);
    changeMap.add(m_agcScale);
    m_ifFilterMode = comboBox("ifFilterMode", ifFilterModeNames, this);
    changeMap.add(m_ifFilterMode);
    m_ifFilter = comboBox("ifFilter", {}, this);
    changeMap.add(m_ifFilter);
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
    for (QPushButton *button : {zero, cancel}) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }
    apply->setDefault(true);
    apply->setAutoDefault(true);
    // The foot starts with a stretch: "Zero AGC" goes before it.
    buttons->insertWidget(0, zero);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    apply->setFocus();

    connect(apply, &QPushButton::clicked, this, &ReceiverControlDialog::onSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(zero, &QPushButton::clicked, this, &ReceiverControlDialog::onZeroAgc);
}

void ReceiverControlDialog::load()
{
    const auto service =
        m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;
    const int ch = m_channel;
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
    m_reads.record(m_frequency, frequencyRead);
    m_reads.record(m_modulation, modulationRead);
    m_reads.record(m_bitRate, bitRateRead);
    m_reads.record(m_agcScale, agcScaleRead);
    m_reads.record(m_ifFilterMode, modeRead);
    m_reads.record(m_ifFilter, bandwidthsRead ? bandwidthsRead : bandwidthRead);

    if (!frequencyRead)
        m_frequency->setValue(frequency);
    if (!bitRateRead)
        m_bitRate->setValue(bitRate);
    if (!agcScaleRead)
        m_agcScale->setValue(agcScale);
    if (!modulationRead) {
        const QSignalBlocker blocker(m_modulation);
        selectData(m_modulation, static_cast<int>(modulation));
    }
    if (!modeRead) {
        const QSignalBlocker blocker(m_ifFilterMode);
        selectData(m_ifFilterMode, static_cast<int>(mode));
    }

    const QSignalBlocker blocker(m_ifFilter);
    if (!bandwidthsRead)
        for (double b : bandwidths)
            m_ifFilter->addItem(bandwidthText(b), b);
    if (!bandwidthRead)
        selectData(m_ifFilter, bandwidth);
    m_ifFilter->setEnabled(!isAutoFilter());
}

bool ReceiverControlDialog::isAutoFilter() const
{
    return m_ifFilterMode->currentData().toInt() == Receiver::IFM_Auto;
}

void ReceiverControlDialog::onIfFilterModeChanged(int)
{
    m_ifFilter->setEnabled(!isAutoFilter());
}

void ReceiverControlDialog::onReceiverConnectedChanged(int channel, bool connected)
{
    if (channel == m_channel && !connected)
        reject();
}

void ReceiverControlDialog::onSave()
{
    const auto service =
        m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;

    const OpenGuard guard(this);
    QPointer<QMessageBox> wait =
        pleaseWait(QStringLiteral("Apply Settings"),
                   QStringLiteral("Applying settings to receiver. Please Wait."), this);
    wait->show();
    QCoreApplication::processEvents();
    // A disconnect handled meanwhile has finished the dialog, or deleted it.
    if (!guard.isOpen()) {
        if (wait)
            dismiss(wait);
        return;
    }

    // Owned by the dialog: a pointer that knows when the dialog took it along.
    QPointer<ErrorDialog> errors =
        ErrorDialog::forAction(m_appData, QStringLiteral("set receiver settings"), this);

    const int ch = m_channel;
    const auto modified = [this](const QWidget *editor) { return changeMap.isModified(editor); };
    if (modified(m_frequency))
        errors->addStatus(QStringLiteral("Frequency -"), service->setFrequency(ch, m_frequency->value()));
    if (modified(m_modulation))
        errors->addStatus(
            QStringLiteral("Modulation -"),
            service->setModulation(ch, static_cast<Receiver::Modulation>(m_modulation->currentData().toInt())));
    if (modified(m_bitRate))
        errors->addStatus(QStringLiteral("Bit Rate -"), service->setBitRate(ch, m_bitRate->value()));
    if (modified(m_agcScale))
        errors->addStatus(QStringLiteral("AGC Scale -"), service->setAgcScale(ch, m_agcScale->value()));
    if (modified(m_ifFilterMode))
        errors->addStatus(QStringLiteral("IF Filter Mode -"),
                          service->setIfFilterMode(ch, static_cast<Receiver::IfFilterMode>(
                                                           m_ifFilterMode->currentData().toInt())));
    if (modified(m_ifFilter) && !isAutoFilter())
        errors->addStatus(QStringLiteral("IF Filter -"),
                          service->setIfFilterBandwidth(ch, m_ifFilter->currentData().toDouble()));
    // Any flag asks for the apply, the IF filter's too while in auto mode.
    if (changeMap.anyModified())
        errors->addStatus(QString(), service->applySettings(ch));

    if (wait)
        dismiss(wait);
    QCoreApplication::processEvents();
    if (!guard.isOpen()) {
        delete errors.data();
        return;
    }
    if (!showErrorsOver(this, errors))
        accept();
}

void ReceiverControlDialog::onCancel()
{
    reject();
}

void ReceiverControlDialog::onZeroAgc()
{
    const auto service =
        m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;

    QPointer<ErrorDialog> errors = ErrorDialog::forAction(m_appData, QStringLiteral("zero AGC"), this);

    const OpenGuard guard(this);
    QPointer<QMessageBox> wait = pleaseWait(
        QStringLiteral("Zero AGC"), QStringLiteral("Zeroing receiver AGC. Please Wait."), this);
    wait->open();
    QCoreApplication::processEvents();
    if (guard.isOpen())
        errors->addStatus(QString(), service->zeroAgc(m_channel));
    if (wait)
        dismiss(wait);
    QCoreApplication::processEvents();
    if (!guard.isOpen()) {
        delete errors.data();
        return;
    }
    showErrorsOver(this, errors);
}

} // namespace Veltrane
