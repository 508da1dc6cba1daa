/*
 * Emits one pair of signals, for suspend and resume, from two sources chosen at compile time. On
 * Windows the native event filter reads them from window messages; elsewhere a D-Bus signal calls
 * onPrepareForSleep(). The constructor subscribes to the bus, while the message filter works only
 * once the object is installed on the application.
 */
#include "ui/nativeeventfilter.h"

#ifdef Q_OS_WIN
#include <cstddef>

#include <windows.h>
#else
#include <QDBusConnection>
#include <QFileInfo>
#endif

namespace Veltrane {

#ifdef Q_OS_WIN
// The filter reads the message through its own struct, so the build stops if the two fields it
// uses differ in place from those of the real MSG.
static_assert(sizeof(NativeEventFilter::WindowsMessage::message) == sizeof(MSG::message), "MSG layout");
static_assert(offsetof(NativeEventFilter::WindowsMessage, message) == offsetof(MSG, message), "MSG layout");
static_assert(offsetof(NativeEventFilter::WindowsMessage, wParam) == offsetof(MSG, wParam), "MSG layout");
#endif

NativeEventFilter::NativeEventFilter(QObject *parent) : QObject(parent)
{
    watchLoginManager();
}

NativeEventFilter::~NativeEventFilter() = default;

bool NativeEventFilter::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result)
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    const auto *msg = static_cast<const WindowsMessage *>(message);
    if (msg->message != WmPowerBroadcast)
        return false;
    switch (msg->wParam) {
    case PbtApmSuspend:
        emit apmSuspend();
        break;
    // Windows can send both resume codes for one wake-up, so apmResume may come twice and
    // receivers must bear that.
    case PbtApmResumeSuspend:
    case PbtApmResumeAutomatic:
        emit apmResume();
        break;
    default:
        break;
    }
    // False lets the message go on to its normal handling, also after a signal was emitted.
    return false;
}

void NativeEventFilter::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        emit apmSuspend();
    else
        emit apmResume();
}

void NativeEventFilter::watchLoginManager()
{
#ifndef Q_OS_WIN
    // Without a system bus (the address D-Bus would use) there is nothing to
    // watch; asking Qt for it would only log a failure.
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")
        && !QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")))
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // The slot is matched by its text signature at run time, so renaming onPrepareForSleep or
    // changing its argument breaks this without a compile error.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
#endif
}

} // namespace Veltrane
