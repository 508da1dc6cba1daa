#include "ui/trackerrorpanel.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/statusmodel.h"
#include "widgets/dialreadout.h"
#include "widgets/frameclock.h"
#include "widgets/trackerror.h"

#include <QVBoxLayout>

namespace Veltrane {

namespace {

const QColor Invalid(255, 0, 0);
const QString NoValue = QStringLiteral("--.--");

// An error with two decimals; one that rounds to zero reads 0.00, not -0.00.
QString errorText(double error)
{
    const QString text = QString::number(error, 'f', 2);
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

} // namespace

TrackErrorPanel::TrackErrorPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_meter(new TrackError),
      m_az(new DialReadout(Qt::AlignBottom | Qt::AlignRight, this)),
      m_el(new DialReadout(Qt::AlignBottom | Qt::AlignLeft, this))
{
    m_meter->setBeamwidth(6);
    m_meter->setActive(false);
    const QSharedPointer<AppSettings> settings = m_appData->settings();
    if (settings)
        m_meter->setShow45DegreeAxis(settings->errorMeterShow45Axis());

    for (DialReadout *readout : {m_az, m_el}) {
        readout->setLabelColor(Qt::white);
        readout->setValueColor(Invalid);
        readout->setValue(NoValue);
    }
    m_az->setLabel(QStringLiteral("Azimuth"));
    m_meter->addReadout(m_az);
    m_el->setLabel(QStringLiteral("Elevation"));
    m_meter->addReadout(m_el);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_meter, 1);

    FrameClock::connect(33, m_meter, [meter = m_meter] { meter->refresh(); });

    if (settings)
        connect(settings.data(), &AppSettings::onErrorMeterShow45AxisChanged, this,
                &TrackErrorPanel::onShow45AxisChanged);
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel()) {
        connect(model.data(), &StatusModel::activeChannelChanged, this, &TrackErrorPanel::setActiveChannel);
        // A new channel list: the shown channel again, from the new list.
        connect(model.data(), &StatusModel::channelCountChanged, this,
                [this] { setActiveChannel(m_channel); });
        connect(model.data(), &StatusModel::channelBeamwidthChanged, this,
                [this](int channel, double beamwidth) {
                    if (channel == m_channel)
                        m_meter->setBeamwidth(beamwidth);
                });
        connect(model.data(), &StatusModel::channelStrobesActiveChanged, this,
                &TrackErrorPanel::onStrobesActiveChanged);
        connect(model.data(), &StatusModel::channelErrorChanged, this, &TrackErrorPanel::onErrorChanged);
    }
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this, &TrackErrorPanel::onStreamsStarted);
        if (channel->isConnected())
            onStreamsStarted();
    }
}

TrackErrorPanel::~TrackErrorPanel() = default;

void TrackErrorPanel::onStreamsStarted()
{
    if (const QSharedPointer<StatusModel> model = m_appData->statusModel())
        setActiveChannel(model->status().track().activechannel());
}

void TrackErrorPanel::setActiveChannel(int channel)
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!model)
        return;
    const auto &channels = model->status().track().channels();
    if (channel < 0 || channel >= channels.size())
        return;
    const auto &entry = channels.Get(channel);
    m_channel = channel;
    m_meter->setBeamwidth(entry.beamwidth());
    onStrobesActiveChanged(channel, entry.strobesvalid());
    onErrorChanged(channel, entry.error().az(), entry.error().el());
}

void TrackErrorPanel::onStrobesActiveChanged(int channel, bool active)
{
    if (channel != m_channel)
        return;
    m_valid = active;
    m_meter->setActive(active);
    for (DialReadout *readout : {m_az, m_el}) {
        readout->setValueColor(active ? QColor(Qt::white) : Invalid);
        if (!active)
            readout->setValue(NoValue);
    }
}

void TrackErrorPanel::onErrorChanged(int channel, double az, double el)
{
    if (channel != m_channel)
        return;
    m_meter->setAzError(az);
    m_meter->setElError(el);
    m_az->setValue(m_valid ? errorText(az) : NoValue);
    m_el->setValue(m_valid ? errorText(el) : NoValue);
}

void TrackErrorPanel::onShow45AxisChanged()
{
    if (const QSharedPointer<AppSettings> settings = m_appData->settings())
        m_meter->setShow45DegreeAxis(settings->errorMeterShow45Axis());
}

} // namespace Veltrane
