#pragma once

#include "common.pb.h"

#include <QMetaType>
#include <QString>

namespace Veltrane {

// One frequency band of a feed, as the Feed client service hands it out.
struct FrequencyBand
{
    QString id; // given by the controller
    Feed feed = F_Feed1;
    QString name;
    double minFrequency = 0; // MHz
    double maxFrequency = 0; // MHz
    double detectorGainAz = 0; // degrees per volt
    double detectorGainEl = 0; // degrees per volt
    double alignmentAngle = 0; // degrees

    bool operator==(const FrequencyBand &other) const
    {
        return id == other.id && feed == other.feed && name == other.name
            && minFrequency == other.minFrequency && maxFrequency == other.maxFrequency
            && detectorGainAz == other.detectorGainAz && detectorGainEl == other.detectorGainEl
            && alignmentAngle == other.alignmentAngle;
    }
    bool operator!=(const FrequencyBand &other) const { return !(*this == other); }
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::FrequencyBand)
