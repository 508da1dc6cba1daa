#pragma once

#include <QFrame>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>

#include <cstdint>

namespace Veltrane {

class AppData;
class StatusBarPrivate;

// The bottom strip of a control window: the controller's and the user's
// names, the controller's clock in UTC as the status stream carries it, and
// a clock button whose "valid" and "synchronized" properties colour it by
// the state of the controller's time. Without a status of the controller
// the clock shows no time and the button neither property.
class StatusBar : public QFrame
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(StatusBar)

public:
    explicit StatusBar(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~StatusBar() override;

    // "MM-dd-yyyy hh:mm:ss UTC" for ms since 1970, whatever the local zone.
    static QString clockText(int64_t time);

signals:
    void timeStatusClicked();

public slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onNameChanged(QString name);
    void onTimeChanged(int64_t time);
    void onTimeSynchronizedChanged(bool synced);
    void onTimeValidChanged(bool valid);

private:
    bool statusKnown() const;
    void showStatus();

    QScopedPointer<StatusBarPrivate> d_ptr;
};

} // namespace Veltrane
