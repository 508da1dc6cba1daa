/*
 * Shows one switch for the camera power and keeps it in line with the controller. A stream start
 * subscribes to output changes and reads the present value; a toggle by the operator sends the
 * command, and a refusal puts the switch back. Since toggled is what sends the command, each
 * update made by the program blocks the switch's signals first.
 */
#include "ui/camerapanel.h"

#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "ui/panelgroupbox.h"
#include "widgets/switchbutton.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVariant>

namespace Veltrane {

namespace System = Norvastile::Proto::System;

CameraPanel::CameraPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_power(new SwitchButton(QStringLiteral("Camera Power On"), QStringLiteral("Camera Power Off"))),
      m_state(new FormState(&ErrorDialog::statusText, this))
{
    m_power->setProperty("control", QStringLiteral("switchbutton"));
    m_power->setFixedWidth(120);

    auto *grid = new QGridLayout(fillWithGroupBox(this, QStringLiteral("Camera")));
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addWidget(m_power, 0, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 1, 3);
    grid->setRowStretch(1, 1);

    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this,
                &CameraPanel::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this, [this] {
            m_events.close();
            showUnread(FormState::notConnected());
        });
    }
    m_state->add(m_power);
    connect(m_power, &QAbstractButton::toggled, this, &CameraPanel::onCameraPowerChanged);
    showUnread(FormState::notConnected()); // nothing read yet

    // The streams may have started before this panel was connected to their signal, so the start
    // is made up for here.
    if (m_appData->channel() && m_appData->channel()->isConnected())
        onStreamsStarted();
}

CameraPanel::~CameraPanel() = default;

void CameraPanel::onStreamsStarted()
{
    const auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;
    m_events.open();
    // Subscribed before the read below, so that a change arriving in between is not lost.
    m_events.connect(system.data(), &SystemClientService::discreteOutputChanged, this,
                     &CameraPanel::onDiscreteOutputChanged);
    bool enable = false;
    // The returned status tests true on failure, and enable then holds nothing read.
    const Core::Status read = system->getDiscreteOutput(System::DO_CameraPowerEnable, enable);
    if (read) {
        // Unknown: neither on nor off, and closed until the controller tells
        // the state.
        showUnread(read);
        return;
    }
    showPower(enable);
}

// Records the failed read as the switch's state, without sending a command.
void CameraPanel::showUnread(const Core::Status &read)
{
    const QSignalBlocker blocker(m_power);
    m_state->record(m_power, read);
}

void CameraPanel::onDiscreteOutputChanged(System::DiscreteOutputId id, bool value)
{
    // The signal reports other outputs too; they are ignored.
    if (id == System::DO_CameraPowerEnable)
        showPower(value);
}

// Reached only by a real toggle, as the program's own updates are blocked.
void CameraPanel::onCameraPowerChanged(bool enable)
{
    const auto system = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!system)
        return;
    // A refusal puts the switch back as the controller has it.
    CommandReport report(m_appData,
                         enable ? QStringLiteral("switch the camera power on")
                                : QStringLiteral("switch the camera power off"),
                         this);
    // add() is true when the command was accepted. The new value is then loaded at once, so a
    // later refusal goes back to it.
    if (report.add(QStringLiteral("Camera Power -"), system->setDiscreteOutput(System::DO_CameraPowerEnable, enable),
                   [this] {
                       const QSignalBlocker blocker(m_power);
                       m_state->revert(m_power);
                   }))
        showPower(enable);
    report.finish();
}

void CameraPanel::showPower(bool enable)
{
    const QSignalBlocker blocker(m_power);
    // Loads the value as the one revert() returns to, and does not just set the switch.
    m_state->load(m_power, enable);
}

} // namespace Veltrane
