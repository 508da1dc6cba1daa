/*
 * Feeds a two-axis error meter and its two number read-outs from the status model.
 * setActiveChannel() copies one channel's entry out of the stored status and hands it on in a
 * fixed order: channel number, beamwidth, strobes, error. Between such loads the model's change
 * signals arrive with a channel number, and those for a channel other than m_channel are dropped.
 * m_valid carries the strobe state from onStrobesActiveChanged() to onErrorChanged(), which shows
 * numbers only when it is set and both errors are known. showStatus() chooses between this path
 * and the empty display.
 */
#include "ui/trackerrorpanel.h"

#include "rpc/clientchannel.h"
#include "rpc/controllervalue.h"
#include "state/appdata.h"
#include "state/guipacing.h"
#include "state/appsettings.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "widgets/dialreadout.h"
#include "widgets/frameclock.h"
#include "widgets/trackerror.h"

#include <QVBoxLayout>

#include <limits>

namespace Veltrane {

namespace {

const QColor Invalid(255, 0, 0);

} // namespace

TrackErrorPanel::TrackErrorPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_meter(new TrackError),
      m_az(new DialReadout(Qt::AlignBottom | Qt::AlignRight, this)),
      m_el(new DialReadout(Qt::AlignBottom | Qt::AlignLeft, this))
{
    // A starting value only: showStatus() below replaces it with NaN or with the beamwidth of the
    // active channel, if the status has an entry for that channel.
    m_meter->setBeamwidth(6);
    m_meter->setActive(false);
    const QSharedPointer<AppSettings> settings = m_appData->settings();
    if (settings)
        m_meter->setShow45DegreeAxis(settings->errorMeterShow45Axis());

    for (DialReadout *readout : {m_az, m_el}) {
        readout->setLabelColor(Qt::white);
        readout->setValueColor(Invalid);
        readout->setValue(ReadoutText::noValue());
    }
    m_az->setLabel(QStringLiteral("Azimuth"));
    m_meter->addReadout(m_az);
    m_el->setLabel(QStringLiteral("Elevation"));
    m_meter->addReadout(m_el);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_meter, 1);

    // The callback holds the meter's pointer rather than the panel's, and the meter is also the
    // object given to the clock.
    FrameClock::connect(GuiPacing::InstrumentFrameMs, m_meter, [meter = m_meter] { meter->refresh(); });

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
        connect(model.data(), &StatusModel::controllerStatusChanged, this, &TrackErrorPanel::showStatus);
    }
    // The model may already hold a status whose signals were sent before this panel was built, so
    // the first display is fetched here.
    showStatus();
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

bool TrackErrorPanel::statusKnown() const
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    return model && model->hasControllerStatus();
}

// The shown channel as the status has it now, or, without a status of the
// controller, no error: the meter inactive and no numbers, no rings.
void TrackErrorPanel::showStatus()
{
    if (statusKnown()) {
        setActiveChannel(m_appData->statusModel()->status().track().activechannel());
        return;
    }
    // No beamwidth either: no rings and no ring labels.
    m_meter->setBeamwidth(std::numeric_limits<double>::quiet_NaN());
    // Both calls pass m_channel itself, so their channel test lets them through. The zeros centre
    // the dot and do not appear as numbers, because statusKnown() is false here.
    onStrobesActiveChanged(m_channel, false);
    onErrorChanged(m_channel, 0, 0);
}

void TrackErrorPanel::setActiveChannel(int channel)
{
    const QSharedPointer<StatusModel> model = m_appData->statusModel();
    if (!model || !model->hasControllerStatus())
        return;
    const auto &channels = model->status().track().channels();
    // An index outside the list, such as 2 with two channels, changes nothing: the channel shown
    // before stays, with its readings.
    if (channel < 0 || channel >= channels.size())
        return;
    const auto &entry = channels.Get(channel);
    // Must be set before the two calls below, which drop any channel other than m_channel. The
    // strobes go before the error because onErrorChanged() reads the m_valid they set.
    m_channel = channel;
    m_meter->setBeamwidth(entry.beamwidth());
    onStrobesActiveChanged(channel, entry.strobesvalid());
    onErrorChanged(channel, entry.error().az(), entry.error().el());
}

void TrackErrorPanel::onStrobesActiveChanged(int channel, bool active)
{
    if (channel != m_channel)
        return;
    // Turning valid only recolours the read-outs; their numbers come with the next
    // onErrorChanged(). Turning invalid wipes the numbers at once.
    m_valid = active && statusKnown();
    m_meter->setActive(m_valid);
    for (DialReadout *readout : {m_az, m_el}) {
        readout->setValueColor(m_valid ? QColor(Qt::white) : Invalid);
        if (!m_valid)
            readout->setValue(ReadoutText::noValue());
    }
}

void TrackErrorPanel::onErrorChanged(int channel, double az, double el)
{
    if (channel != m_channel)
        return;
    // An error not known is not drawn: the dot rests inactive at the centre.
    const bool known = statusKnown() && ControllerValue::isKnown(az) && ControllerValue::isKnown(el);
    m_meter->setAzError(known ? az : 0.0);
    m_meter->setElError(known ? el : 0.0);
    m_meter->setActive(m_valid && known);
    // One unknown error blanks both read-outs: with az known and el not, neither shows a number
    // and the meter goes inactive.
    const bool shown = m_valid && known;
    m_az->setValue(shown ? ReadoutText::number(az, 2) : ReadoutText::noValue());
    m_el->setValue(shown ? ReadoutText::number(el, 2) : ReadoutText::noValue());
}

void TrackErrorPanel::onShow45AxisChanged()
{
    if (const QSharedPointer<AppSettings> settings = m_appData->settings())
        m_meter->setShow45DegreeAxis(settings->errorMeterShow45Axis());
}

} // namespace Veltrane
