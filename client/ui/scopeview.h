#pragma once

#include <QColor>
#include <QModelIndex>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

namespace Veltrane {

class AppData;
class ScopeViewPrivate;

// The controller's data scope: five traces on one plot, with the channel,
// the time range, and per trace an enable, a scale, an offset and a colour,
// and Start / Stop. Everything but the colours lives in the shared scope
// model, so every scope view shows the same settings; the colours are kept
// in the settings store. A 30 ms timer replots while the view is visible.
class ScopeView : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ScopeView)

public:
    ScopeView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ScopeView() override;

private slots:
    void onPlotTimeout();
    void onDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles);
    void onChannelsChanged();
    void onStartClicked();
    void onStopClicked();
    void onRunningChanged();
    void onChannelChanged();
    void onTimeSpanChanged();
    void onColorChanged(QColor color);

private:
    void showChannel();

    QScopedPointer<ScopeViewPrivate> d_ptr;
};

} // namespace Veltrane
