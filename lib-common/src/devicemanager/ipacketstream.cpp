#include "devicemanager/ipacketstream.h"

namespace Veltrane {
namespace Common {

IPacketStream::IPacketStream() = default;

IPacketStream::~IPacketStream() = default;

} // namespace Common
} // namespace Veltrane
