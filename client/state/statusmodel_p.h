#pragma once

#include "nv-status.pb.h"
#include "state/statusmodel.h"

#include <QElapsedTimer>
#include <QSharedPointer>

#include <array>

namespace Veltrane {

class StatusModelPrivate
{
public:
    using Extractor = double (*)(const Norvastile::Proto::Status::Status &);

    bool warnings = false;
    bool faults = false;
    bool resetting = false; // the default status of reset() is being applied
    bool received = false;  // the current status is the controller's, not the default
    Norvastile::Proto::Status::Status current;
    Norvastile::Proto::Status::Status previous;
    QElapsedTimer sinceCurrent; // started when the current status arrived
    std::array<QSharedPointer<QCPGraphDataContainer>, StatusModel::HistorySeriesCount> history;
    std::array<Extractor, StatusModel::HistorySeriesCount> extractors{};
};

} // namespace Veltrane
