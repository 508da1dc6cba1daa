#pragma once

#include "fakes/fakeaiowdm.h"
#include "fakes/fakenicaiu.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace Veltrane {
namespace Test {

// The fake vendor libraries this run offers on the library path: "full",
// "partial" (each lacks one entry point) or "absent" (VELTRANE_FAKE_VENDOR).
inline QString fakeVendorMode()
{
    return qEnvironmentVariable("VELTRANE_FAKE_VENDOR");
}

// The control of a fake vendor library, found by name as the drivers find
// the library; null when it is not on the library path.
template <typename Control>
Control *fakeControl(const char *library, const char *entry)
{
    QLibrary loader(QString::fromLatin1(library));
    if (!loader.load())
        return nullptr;
    const auto function = reinterpret_cast<Control *(*)()>(loader.resolve(entry));
    return function ? function() : nullptr;
}

inline FakeAiowdm *fakeAiowdm()
{
    return fakeControl<FakeAiowdm>("aiowdm", "fakeAiowdm");
}

inline FakeNicaiu *fakeNicaiu()
{
    return fakeControl<FakeNicaiu>("nicaiu", "fakeNicaiu");
}

inline QStringList toStringList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list.append(QString::fromStdString(line));
    return list;
}

} // namespace Test
} // namespace Veltrane
