#pragma once

#include <QSharedPointer>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace Veltrane {

class AppData;
class FormState;

// The Search mode's page: the controller's search patterns, following the
// active one; Apply makes the chosen pattern active and sends its radius,
// velocity and steps per axis, puts back what the controller refused and
// reports it in the error dialog. The editors show the selected search of
// the search model, which takes no edits: Apply is the only path to the
// controller. A value the operator did not change goes back as the
// controller gave it, unrounded; a step count outside the allowed list is
// marked, selects none and is not sent until the operator picks one; a
// value the controller did not give (radius, velocity, a step count) shows
// none, says so, and is not sent until the operator types or picks one.
// Without a search (the list or the active search could not be read) the
// editors and Apply are disabled and say why, and Apply sends nothing; a
// search the operator picks is shown and sent.
class SearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~SearchPanel() override;

public slots:
    void onActiveSearchChanged(int row);
    void onSearchChanged(int index);
    void onApply();

private:
    QSharedPointer<AppData> m_appData;
    QComboBox *m_search;
    QDoubleSpinBox *m_azRadius;
    QDoubleSpinBox *m_elRadius;
    QDoubleSpinBox *m_azVelocity;
    QDoubleSpinBox *m_elVelocity;
    QComboBox *m_azSteps;
    QComboBox *m_elSteps;
    QPushButton *m_apply;
    FormState *m_state;

    // Selects the controller's active search after a load.
    void showActiveSearch();
    // Shows the state of the list read when no search is selected.
    void showListRead();
};

} // namespace Veltrane
