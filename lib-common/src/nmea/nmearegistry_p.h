#pragma once

#include <QString>

namespace Veltrane {
namespace Nmea {

class INmeaSentence;

// The prototype of a sentence identifier ("RMC"), only to be cloned; null for
// identifiers that are not parsed.
const INmeaSentence *nmeaSentencePrototype(const QString &id);

} // namespace Nmea
} // namespace Veltrane
