#pragma once

#include "ui/axismodepanel.h"

#include <QMap>
#include <QSharedPointer>
#include <QWidget>

class QGridLayout;
class QGroupBox;
class QStackedWidget;

namespace Veltrane {

class AppData;

// The operator's everyday view of one controller: the control panels in one
// grid, elevation on the left and azimuth on the right, with a centre stack
// for the mode panel and a right-hand stack of the mode settings pages. The
// panels talk to the models and services themselves; the view only composes
// them and switches the stacks.
//
// Grid (rows stretched 2, 1, 0; columns evenly):
//   row 0   "Elevation" dials | "Tracking" error   | "Azimuth" dials
//   row 1   RSSI stack        | centre stack       | right-hand stack
//   row 2   "Elevation Input" | (centre, 2 rows)   | "Azimuth Input"
// A cell or page whose panel is not built stays empty.
class StandardView : public QWidget
{
    Q_OBJECT

public:
    explicit StandardView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~StandardView() override;

public slots:
    // Shows the centre page named by the sender's "panel" property; page 0
    // for anything out of range.
    void onUpdateCenterPanel();
    // Shows the right-hand page of that settings id; an id without a page
    // changes nothing.
    void onUpdateRightPanel(Veltrane::AxisModePanel::SettingsId mode);

private:
    // A group box titled title at (row, column) holding panel.
    QGroupBox *addGroup(int row, int column, const QString &title, QWidget *panel);
    QStackedWidget *addStack(const QString &name, int row, int column, int rowSpan = 1);
    // Pages stay in settings-id order, so that with every page present the
    // page index equals the id.
    void addRightPage(AxisModePanel::SettingsId id, QWidget *panel);

    QSharedPointer<AppData> m_appData;
    QGridLayout *m_grid;
    QStackedWidget *m_leftStack;
    QStackedWidget *m_centerStack;
    QStackedWidget *m_rightStack;
    QMap<int, QWidget *> m_rightPages; // by settings id
};

} // namespace Veltrane
