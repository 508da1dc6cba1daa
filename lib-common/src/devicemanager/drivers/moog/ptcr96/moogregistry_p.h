#pragma once

#include <QList>

namespace Veltrane {
namespace Common {
class IPacket;
}

namespace Moog {

// The prototype of the command or response class of an opcode (0 to 255), only
// to be cloned; null for an opcode without one. Both registries hold the same
// opcodes and never change.
const Common::IPacket *moogCommandPrototype(int opcode);
const Common::IPacket *moogResponsePrototype(int opcode);
// The opcodes of the registries, ascending.
QList<int> moogOpcodes();

} // namespace Moog
} // namespace Veltrane
