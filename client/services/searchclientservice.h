#pragma once

#include "rpc/clientservice.h"

#include "nv-search.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The controller's search patterns: the list, the active search, radius,
// velocity and steps per axis, and the search events as two signals.
class SearchClientService : public ClientServiceT<Norvastile::Proto::Search::GrpcService>
{
    Q_OBJECT

public:
    using Search = Norvastile::Proto::Search::Search;

    static QString serviceId() { return QStringLiteral("{B8842FCB-4D6D-4FF3-9782-D5DE466DF849}"); }

    explicit SearchClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~SearchClientService() override;

    // Appends the controller's searches to searches.
    Core::Status getAllSearches(QVector<Search> &searches);
    Core::Status getActiveSearch(Search &search);
    Core::Status setActiveSearch(const QString &uid);
    Core::Status setSearchRadius(const QString &uid, Veltrane::Axis axis, double radius);
    Core::Status setSearchVelocity(const QString &uid, Veltrane::Axis axis, double velocity);
    Core::Status setSearchSteps(const QString &uid, Veltrane::Axis axis, int steps);

signals:
    void onActiveSearchChanged(const Veltrane::Norvastile::Proto::Search::Search &search);
    void onSearchChanged(const Veltrane::Norvastile::Proto::Search::Search &search);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Search::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Search::Search)
