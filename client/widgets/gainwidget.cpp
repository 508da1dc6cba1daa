#include "widgets/gainwidget.h"

#include "rpc/clientchannel.h"
#include "rpc/readvalue.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "widgets/switchbutton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVariant>

namespace Veltrane {

namespace System = Norvastile::Proto::System;

namespace {

const char GainProperty[] = "gain";

SwitchButton *gainButton(const QString &text, int gain, const QString &align, QWidget *parent)
{
    auto *button = new SwitchButton(text, parent);
    button->setAutoExclusive(true);
    button->setProperty(GainProperty, gain);
    button->setProperty("control", QStringLiteral("switchbutton"));
    button->setProperty("align", align);
    return button;
}

} // namespace

GainWidget::GainWidget(QSharedPointer<AppData> appData, int index, QWidget *parent)
    : QWidget(parent), m_appData(std::move(appData))
{
    const bool cBand = index == 1;
    m_band = cBand ? QStringLiteral("C") : QStringLiteral("L/S");
    m_bypassId = cBand ? System::DO_LnaCBypass : System::DO_LnaLsBypass;
    m_lowGainId = cBand ? System::DO_LnaCLoGain : System::DO_LnaLsLoGain;

    m_label = new QLabel(m_band + QStringLiteral(" Gain"), this);
    m_label->setProperty("control", QStringLiteral("form"));
    m_label->setProperty("align", QStringLiteral("left"));
    m_hi = gainButton(QStringLiteral("Hi"), 2, QStringLiteral("center"), this);
    m_md = gainButton(QStringLiteral("Md"), 1, QStringLiteral("center"), this);
    m_lo = gainButton(QStringLiteral("Lo"), 0, QStringLiteral("right"), this);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label, 0);
    const int width = 2 * QFontMetrics(m_hi->font()).horizontalAdvance(QStringLiteral("Hi"));
    for (SwitchButton *button : {m_hi, m_md, m_lo}) {
        button->setFixedWidth(width);
        layout->addWidget(button, 1);
    }
    // No gain is checked until the outputs are read.
    m_state = new FormState(&ErrorDialog::statusText, this);
    showState(true);

    for (SwitchButton *button : {m_hi, m_md, m_lo})
        connect(button, &QAbstractButton::toggled, this, &GainWidget::setGain);

    if (!m_appData)
        return;
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    if (channel) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &GainWidget::onStreamsStarted);
        // Without a controller the gain is unknown; a report still queued
        // is dropped.
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, [this] {
            m_events.close();
            m_bypass.reset();
            m_lowGain.reset();
            showState(true);
        });
        if (channel->isConnected())
            onStreamsStarted();
    }
}

void GainWidget::onStreamsStarted()
{
    if (!m_appData)
        return;
    auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;
    m_events.open();
    m_events.connect(system.data(), &SystemClientService::discreteOutputChanged, this,
                     &GainWidget::onDiscreteOutputChanged);
    showRead(*system);
}

void GainWidget::onDiscreteOutputChanged(System::DiscreteOutputId id, bool state)
{
    if (id == m_bypassId)
        m_bypass = state;
    else if (id == m_lowGainId)
        m_lowGain = state;
    else
        return;
    showState(false);
}

void GainWidget::setGain(bool checked)
{
    const QVariant property = sender() ? sender()->property(GainProperty) : QVariant();
    bool isNumber = false;
    const uint gain = property.toUInt(&isNumber);
    if (!isNumber || !m_appData || !checked)
        return;
    auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;
    const bool bypass = gain != 2;
    const bool lowGain = gain == 0;
    // The pair goes in order; a refusal stops it, keeps what was written,
    // shows the outputs as the controller has them and is reported.
    const auto readBack = [this, system] { showRead(*system); };
    CommandReport report(m_appData, QStringLiteral("set %1 gain").arg(m_band), this);
    if (report.add(QStringLiteral("Bypass -"), system->setDiscreteOutput(m_bypassId, bypass), readBack)) {
        m_bypass = bypass;
        if (report.add(QStringLiteral("Low Gain -"), system->setDiscreteOutput(m_lowGainId, lowGain),
                       readBack)) {
            m_lowGain = lowGain;
            showState(true); // the pair written: the gain chosen is the controller's
        }
    }
    report.finish();
}

void GainWidget::showRead(SystemClientService &system)
{
    // A value is taken only from a read that succeeded; otherwise the
    // output is unknown.
    const auto bypass = readValue<bool>(
        [&](bool &state) { return system.getDiscreteOutput(m_bypassId, state); });
    const auto lowGain = readValue<bool>(
        [&](bool &state) { return system.getDiscreteOutput(m_lowGainId, state); });
    m_bypass = bypass.value;
    m_lowGain = lowGain.value;
    showState(true);
}

// Shows the outputs' state without writing it: the reports of another
// client's change come one output at a time, and writing the state between
// them would undo that change.
void GainWidget::showState(bool settled)
{
    SwitchButton *shown = nullptr;
    if (m_bypass && m_lowGain) {
        if (*m_bypass && *m_lowGain)
            shown = m_lo;
        else if (*m_bypass)
            shown = m_md;
        else if (!*m_lowGain)
            shown = m_hi;
        else if (!settled)
            return; // low gain without bypass names no gain: half of a change, keep what is shown
    }
    const QSignalBlocker hi(m_hi);
    const QSignalBlocker md(m_md);
    const QSignalBlocker lo(m_lo);
    // Unknown, or no gain: no button checked.
    for (SwitchButton *button : {m_hi, m_md, m_lo})
        button->setAutoExclusive(false);
    for (SwitchButton *button : {m_hi, m_md, m_lo})
        m_state->load(button, button == shown);
    for (SwitchButton *button : {m_hi, m_md, m_lo})
        button->setAutoExclusive(true);
}

} // namespace Veltrane
