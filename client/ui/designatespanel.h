#pragma once

#include "common.pb.h"

#include <QModelIndex>
#include <QSharedPointer>
#include <QWidget>

class QDoubleSpinBox;
class QListView;
class QPushButton;

namespace Veltrane {

class AppData;
class FormState;
class StatusFields;

// The Manual mode's page: an azimuth and an elevation, typed or taken from a
// stored designate, and Go to move the axes that are in Manual mode there:
// a taken position as the designate or the controller gives it, also where
// its field rounds or clamps it. While no status of the controller's is in
// (before the first, while the link is down, after Change Server) the
// fields show no number and Go is disabled; the first status loads them
// afresh, but a value the operator typed survives a lost link to the same
// controller. Go is disabled too while neither axis is in Manual mode,
// saying why. A refused move is reported.
class DesignatesPanel : public QWidget
{
    Q_OBJECT

public:
    DesignatesPanel(QSharedPointer<AppData> appData, bool closeButton, QWidget *parent = nullptr);
    ~DesignatesPanel() override;

signals:
    void closePanel();

public slots:
    void onActiveModeChanged(Veltrane::Axis axis, Veltrane::AxisOpMode mode);
    void onGoClicked();
    void designateChanged(const QModelIndex &current);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSharedPointer<AppData> m_appData;
    bool m_closeButton;
    QDoubleSpinBox *m_az;
    QDoubleSpinBox *m_el;
    QListView *m_list;
    QPushButton *m_go;
    FormState *m_state;
    // The command positions of the controller's status; none without it.
    StatusFields *m_fields;
    bool m_manual[2] = {false, false};

    void showGoNote();
};

} // namespace Veltrane
