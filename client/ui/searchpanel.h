#pragma once

#include <QSharedPointer>
#include <QWidget>

class QComboBox;
class QDataWidgetMapper;
class QDoubleSpinBox;

namespace Veltrane {

class AppData;

// The Search mode's page: the controller's search patterns, following the
// active one; Apply makes the chosen pattern active and sends its radius,
// velocity and steps per axis, reporting failed calls in the error dialog.
// The editors show the search model, which takes no edits: Apply is the
// only path to the controller.
class SearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~SearchPanel() override;

public slots:
    void onActiveSearchChanged(int row);
    void setActiveSearch();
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
    QDataWidgetMapper *m_mapper;
};

} // namespace Veltrane
