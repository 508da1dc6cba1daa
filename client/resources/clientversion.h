#pragma once

#include <QString>

namespace Veltrane {

// The client program's own version.
struct ClientVersion
{
    static constexpr int Major = 1;
    static constexpr int Minor = 3;
    static constexpr int Patch = 2;
    // The product's part number, shown beside the version in the title.
    static constexpr char PartNumber[] = "NVC2000";

    // "1.3.2"
    static QString number();

    // The short commit the client was built from ("unknown" outside git).
    static QString buildId();
    // "1.3.2-<build id>"
    static QString text();
};

} // namespace Veltrane
