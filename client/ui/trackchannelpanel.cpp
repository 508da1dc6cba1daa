#include "ui/trackchannelpanel.h"

#include "rpc/clientchannel.h"
#include "rpc/readvalue.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "ui/panelgroupbox.h"
#include "widgets/deliberatechoice.h"
#include "widgets/commandreport.h"
#include "widgets/switchbutton.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVariant>

#include <utility>

namespace Veltrane {

namespace Track = Norvastile::Proto::Track;

TrackChannelPanel::TrackChannelPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_mpc(new SwitchButton(QStringLiteral("MPC On"), QStringLiteral("MPC Off"))),
      m_angle(new QDoubleSpinBox),
      m_state(new FormState(&ErrorDialog::statusText, this))
{
    auto *label = new QLabel(QStringLiteral("MPC Angle:"));
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    m_angle->setRange(-30.0, 210.0);
    m_angle->setDecimals(3);
    m_angle->setSuffix(QStringLiteral(" °"));
    m_angle->setProperty("control", QStringLiteral("form"));
    m_angle->setProperty("align", QStringLiteral("right"));
    // A wheel turn over the field would be sent when the focus leaves it.
    DeliberateChoice::guard(m_angle);

    auto *grid = new QGridLayout(fillWithGroupBox(this, QStringLiteral("Track")));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    grid->addWidget(m_mpc, 0, 0);
    grid->addItem(new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    grid->addWidget(label, 0, 2);
    grid->addWidget(m_angle, 0, 3);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this,
                &TrackChannelPanel::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this,
                &TrackChannelPanel::onStreamsStopped);
    }
    m_state->add(m_mpc);
    m_state->add(m_angle);
    // The two go out together: neither without the other.
    m_state->setRule([this](const QWidget *) { return !m_state->anyUnread({m_mpc, m_angle}); });
    connect(m_mpc, &QAbstractButton::toggled, this, &TrackChannelPanel::sendMpcUpdate);
    connect(m_angle, &QAbstractSpinBox::editingFinished, this, &TrackChannelPanel::onAngleEdited);

    showMpcUnread(FormState::notConnected()); // nothing read yet
    if (m_appData->channel() && m_appData->channel()->isConnected())
        onStreamsStarted();
}

TrackChannelPanel::~TrackChannelPanel()
{
    // The spin box would report a last editingFinished when it loses the
    // focus on destruction, after this part of the panel is gone.
    disconnect(m_angle, nullptr, this, nullptr);
    disconnect(m_mpc, nullptr, this, nullptr);
}

void TrackChannelPanel::onStreamsStarted()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return;
    m_events.open();
    m_events.connect(track.data(), &TrackClientService::onMpcChanged, this, &TrackChannelPanel::onMpcChanged);
    const auto mpc = readValue<std::pair<bool, double>>(
        [&](std::pair<bool, double> &v) { return track->getMpc(v.first, v.second); });
    if (mpc.value)
        onMpcChanged(mpc.value->first, mpc.value->second);
    else
        showMpcUnread(mpc.status);
}

void TrackChannelPanel::onStreamsStopped()
{
    m_events.close();
    showMpcUnread(FormState::notConnected());
}

void TrackChannelPanel::onMpcChanged(bool enable, double angle)
{
    {
        // The panel's own connections too: a shown value is no command.
        const QSignalBlocker mpc(m_mpc);
        const QSignalBlocker box(m_angle);
        m_state->load(m_mpc, enable);
        m_state->load(m_angle, angle);
    }
    m_state->update();
}

void TrackChannelPanel::showMpcUnread(const Core::Status &read)
{
    const QSignalBlocker mpc(m_mpc);
    const QSignalBlocker box(m_angle);
    m_state->record({m_mpc, m_angle}, read);
}

// editingFinished comes on Return, again when the field loses focus, and
// after a visit without an edit: only a new angle is a command.
void TrackChannelPanel::onAngleEdited()
{
    const std::optional<double> angle = m_state->value(m_angle);
    if (m_state->loaded(m_angle).isValid() && angle && *angle != m_state->loaded(m_angle).toDouble())
        sendMpcUpdate();
}

// Each goes out as the controller gave it unless the operator changed it.
// A refusal puts the switch and angle back as the controller has them.
void TrackChannelPanel::sendMpcUpdate()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    const std::optional<double> known = m_state->value(m_angle);
    if (!track || m_state->isUnread(m_mpc) || !known)
        return;
    const bool enable = m_mpc->isChecked();
    const double angle = *known;
    CommandReport report(m_appData, QStringLiteral("set MPC"), this);
    if (report.add(QStringLiteral("MPC -"), track->setMpc(enable, angle), [this] {
            const QSignalBlocker mpc(m_mpc);
            const QSignalBlocker box(m_angle);
            m_state->revert(m_mpc);
            m_state->revert(m_angle);
        })) {
        // The controller has them now.
        onMpcChanged(enable, angle);
        report.add(QStringLiteral("Save configuration failed with error:"),
                   track->saveConfiguration(-1, {Track::CI_Mpc}));
    }
    report.finish();
}

} // namespace Veltrane
