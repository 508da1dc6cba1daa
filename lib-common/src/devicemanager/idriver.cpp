#include "devicemanager/idriver.h"

namespace Veltrane {
namespace Common {

IDriver::IDriver(QObject *parent) : QObject(parent) {}

IDriver::~IDriver() = default;

} // namespace Common
} // namespace Veltrane
