#pragma once

#include "rpc/clientservice.h"
#include "services/frequencyband.h"

#include "nv-feed.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The four feeds: their settings, their frequency bands, loading and saving
// them in the controller's configuration, and the feed events as signals.
class FeedClientService : public ClientServiceT<Norvastile::Proto::Feed::GrpcService>
{
    Q_OBJECT

public:
    using ConfigItem = Norvastile::Proto::Feed::ConfigItem;
    using Mode = Norvastile::Proto::Feed::Mode;

    static QString serviceId() { return QStringLiteral("{0F2B47BF-EE09-4101-A812-B7A546920F8D}"); }

    explicit FeedClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~FeedClientService() override;

    Core::Status getEnable(Veltrane::Feed feed, bool &enable);
    Core::Status getType(Veltrane::Feed feed, Veltrane::FeedType &type);
    Core::Status getMode(Veltrane::Feed feed, Veltrane::Norvastile::Proto::Feed::Mode &mode);
    Core::Status getScanFrequency(Veltrane::Feed feed, unsigned &frequency);
    Core::Status getLinesSwap(Veltrane::Feed feed, bool &swap);
    Core::Status getLineInvert(Veltrane::Feed feed, int line, bool &invert);

    // Appends the bands of feed (F_FeedAll: of every feed) to bands. The list
    // ends at the first band the controller marks with an error code.
    Core::Status getFrequencyBands(Veltrane::Feed feed, QVector<FrequencyBand> &bands);

public slots:
    Core::Status loadConfiguration(Veltrane::Feed feed,
                                   QVector<Veltrane::Norvastile::Proto::Feed::ConfigItem> items);
    Core::Status saveConfiguration(Veltrane::Feed feed,
                                   QVector<Veltrane::Norvastile::Proto::Feed::ConfigItem> items);
    Core::Status setEnable(Veltrane::Feed feed, bool enable);
    Core::Status setType(Veltrane::Feed feed, Veltrane::FeedType type);
    Core::Status setMode(Veltrane::Feed feed, Veltrane::Norvastile::Proto::Feed::Mode mode);
    Core::Status setScanFrequency(Veltrane::Feed feed, quint32 freq);
    Core::Status setLinesSwap(Veltrane::Feed feed, bool swap);
    Core::Status setLineInvert(Veltrane::Feed feed, int line, bool invert);

    // The band's id is not sent; it becomes the controller's new id only
    // when the result is a success.
    Core::Status addFrequencyBand(Veltrane::FrequencyBand &band);
    Core::Status updateFrequencyBand(const Veltrane::FrequencyBand &band);
    Core::Status deleteFrequencyBand(const QString &id);

signals:
    void enableChanged(Veltrane::Feed feed, bool enable);
    void typeChanged(Veltrane::Feed feed, Veltrane::FeedType type);
    void modeChanged(Veltrane::Feed feed, Veltrane::Norvastile::Proto::Feed::Mode mode);
    void scanFrequencyChanged(Veltrane::Feed feed, uint rate);
    void linesSwapChanged(Veltrane::Feed feed, bool invert);
    void lineInvertChanged(Veltrane::Feed feed, int line, bool invert);
    void frequencyBandAdded(const Veltrane::FrequencyBand &band);
    void frequencyBandUpdated(const Veltrane::FrequencyBand &band);
    void frequencyBandDeleted(const Veltrane::FrequencyBand &band);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Feed::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Feed::Event)
Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Feed::Mode)
