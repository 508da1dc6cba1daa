#include "ui/trackchannelpanel.h"

#include "rpc/clientchannel.h"
#include "rpc/readvalue.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "ui/panelgroupbox.h"
#include "widgets/deliberatechoice.h"
#include "widgets/commandreport.h"
#include "widgets/switchbutton.h"
#include "widgets/unreadmark.h"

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
      m_angle(new QDoubleSpinBox)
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
    if (const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId())) {
        // The service emits on the completion-queue thread.
        connect(track.data(), &TrackClientService::onMpcChanged, this,
                &TrackChannelPanel::onMpcChanged, Qt::QueuedConnection);
    }
    connect(m_mpc, &QAbstractButton::toggled, this, &TrackChannelPanel::sendMpcUpdate);
    connect(m_angle, &QAbstractSpinBox::editingFinished, this, &TrackChannelPanel::onAngleEdited);

    showMpcUnread(Core::Status()); // nothing read yet
    if (m_appData->channel() && m_appData->channel()->isConnected())
        onStreamsStarted();
}

TrackChannelPanel::~TrackChannelPanel()
{
    // The spin box would report a last editingFinished when it loses the
    // focus on destruction, after this part of the panel is gone.
    disconnect(m_angle, nullptr, this, nullptr);
    disconnect(m_mpc, nullptr, this, nullptr);
    if (const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId()))
        disconnect(track.data(), nullptr, this, nullptr);
}

void TrackChannelPanel::onStreamsStarted()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track)
        return;
    const auto mpc = readValue<std::pair<bool, double>>(
        [&](std::pair<bool, double> &v) { return track->getMpc(v.first, v.second); });
    if (mpc.value)
        onMpcChanged(mpc.value->first, mpc.value->second);
    else
        showMpcUnread(mpc.status);
}

void TrackChannelPanel::onStreamsStopped()
{
}

void TrackChannelPanel::onMpcChanged(bool enable, double angle)
{
    {
        const QSignalBlocker blocker(m_mpc);
        m_mpc->setChecked(enable);
    }
    {
        const QSignalBlocker blocker(m_angle);
        m_angle->setValue(angle);
    }
    m_knownEnable = enable;
    m_knownAngle = m_angle->value();
    for (QWidget *control : {static_cast<QWidget *>(m_mpc), static_cast<QWidget *>(m_angle)}) {
        control->setEnabled(true);
        markUnread(control);
    }
}

void TrackChannelPanel::showMpcUnread(const Core::Status &read)
{
    m_knownEnable.reset();
    {
        const QSignalBlocker blocker(m_mpc);
        m_mpc->setChecked(false);
    }
    {
        const QSignalBlocker blocker(m_angle);
        m_angle->clear();
    }
    for (QWidget *control : {static_cast<QWidget *>(m_mpc), static_cast<QWidget *>(m_angle)}) {
        control->setEnabled(false);
        markUnread(control, read);
    }
}

// editingFinished comes on Return, again when the field loses focus, and
// after a visit without an edit: only a new angle is a command.
void TrackChannelPanel::onAngleEdited()
{
    if (m_angle->value() != m_knownAngle)
        sendMpcUpdate();
}

// A refusal puts the switch and angle back as the controller has them.
void TrackChannelPanel::sendMpcUpdate()
{
    const auto track = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!track || !m_knownEnable)
        return;
    const bool enable = m_mpc->isChecked();
    const double angle = m_angle->value();
    CommandReport report(m_appData, QStringLiteral("set MPC"), this);
    if (report.add(QStringLiteral("MPC -"), track->setMpc(enable, angle),
                   [this, known = *m_knownEnable] { onMpcChanged(known, m_knownAngle); })) {
        m_knownEnable = enable;
        m_knownAngle = angle;
        report.add(QStringLiteral("Save configuration failed with error:"),
                   track->saveConfiguration(-1, {Track::CI_Mpc}));
    }
    report.finish();
}

} // namespace Veltrane
