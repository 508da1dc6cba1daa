#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QtGlobal>

namespace Veltrane {

// Turns the operating system's power notifications into signals: on
// Windows the power-broadcast message, on Linux the login manager's
// PrepareForSleep signal on the system bus (when there is one). It never
// consumes a message.
class NativeEventFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The Windows values it reads.
    static constexpr quint32 WmPowerBroadcast = 0x218;
    static constexpr quintptr PbtApmSuspend = 4;
    static constexpr quintptr PbtApmResumeSuspend = 7;
    static constexpr quintptr PbtApmResumeAutomatic = 18;

    // Laid out like the Windows MSG structure, which a "windows_generic_MSG"
    // event points to.
    struct WindowsMessage
    {
        void *hwnd;
        quint32 message;
        quintptr wParam;
        qintptr lParam;
        quint32 time;
        qint32 x;
        qint32 y;
    };

    explicit NativeEventFilter(QObject *parent = nullptr);
    ~NativeEventFilter() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void apmResume();
    void apmSuspend();

public slots:
    // The login manager's PrepareForSleep: true before a sleep, false after.
    void onPrepareForSleep(bool sleeping);

private:
    void watchLoginManager();
};

} // namespace Veltrane
