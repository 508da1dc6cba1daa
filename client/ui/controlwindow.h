#pragma once

#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <functional>

namespace Veltrane {

class AppData;
class ControlWindowPrivate;

// The operator's working window: the menu bar on top, one operator view in
// the middle, the status bar below. It swaps the view when the operator
// picks another in the view list, answers the menu bar's commands, and
// passes the requests that concern the whole program (new window, settings,
// status, scope recorder, save layout) on as its own signals.
class ControlWindow : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ControlWindow)

public:
    // The view numbers, as the view list carries them and layouts save them.
    enum ViewIndex {
        VI_Standard = 0,
        VI_Tracking = 1,
        VI_MotionTuning = 2,
        VI_Status = 3,
        VI_Scope = 4,
        VI_MotionTest = 5,
    };
    Q_ENUM(ViewIndex)

    // One kind of view: its number, its entry in the view list (none when
    // empty: built on request but not offered) and how to build it.
    struct ViewType
    {
        int index;
        QString name;
        std::function<QWidget *(QSharedPointer<AppData> appData)> create;
    };

    // The views of the client, in view-list order.
    static QVector<ViewType> viewTypes();

    ControlWindow(QSharedPointer<AppData> appData, int view, QWidget *parent = nullptr);
    // The same with other views (tests).
    ControlWindow(QSharedPointer<AppData> appData, int view, QVector<ViewType> views,
                  QWidget *parent = nullptr);
    ~ControlWindow() override;

    // The view index last chosen; the requested one while none was.
    int view() const;

signals:
    void statusClicked();
    void settingsClicked();
    void scopeRecorderClicked();
    void newWindowClicked();
    void windowClosing();
    void saveWindowLayout();
    // The operator asked to leave the controller (after the channel was told
    // to disconnect): a connection still being made is abandoned too.
    void changeServerClicked();

public slots:
    void onViewChanged(int index, QVariant data);
    void onLogSettings();
    void onLogFiles();
    void onTimeStatus();
    void onTrueNorth();
    void onHandwheelTest();
    void onJoystickTest();
    void onRestartNvcu();
    void onShutdownNvcu();
    void onChangeServer();
    void onChangePassword();
    void onManageUsers();
    void onTrueNorthClosed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QScopedPointer<ControlWindowPrivate> d_ptr;
};

} // namespace Veltrane
