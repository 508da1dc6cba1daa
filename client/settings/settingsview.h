#pragma once

#include <QHash>
#include <QSharedPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace Veltrane {

class AppData;

// The settings dialog's content: three collapsible groups of entries on the
// left, the current entry's page under a header on the right. A page is
// created the first time its entry is selected and kept with the view.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    enum PanelIndex {
        PI_ErrorMeter = 0,
        PI_ArrowKeys = 1,
        PI_HandWheels = 2,
        PI_Joystick = 3,
        PI_Designates = 4,
        PI_AzimuthMission = 5,
        PI_ElevationMission = 6,
        PI_Location = 7,
        PI_Receivers = 8,
        PI_Slaving = 9,
        PI_Status = 10,
        PI_Track = 11,
        PI_General = 12,
        PI_DateTime = 13,
        PI_Network = 14,
        PI_AzimuthHardware = 15,
        PI_ElevationHardware = 16,
        PI_Stow = 17,
        PI_AutoStow = 18,
        PI_Feed1 = 19,
        PI_Feed2 = 20,
        PI_Feed3 = 21,
        PI_Feed4 = 22,
        PI_Dehydrator = 23
    };
    Q_ENUM(PanelIndex)

    SettingsView(QSharedPointer<AppData> appData, PanelIndex initial, QWidget *parent = nullptr);
    ~SettingsView() override;

    // The page for index, created on first use; null for an index without a
    // page.
    QWidget *createPanel(PanelIndex index);
    // The page already created for index, or null.
    QWidget *panel(PanelIndex index) const { return m_panels.value(index); }
    int panelCount() const { return m_panels.size(); }
    QString headerText() const;
    QWidget *currentPanel() const;

public slots:
    // Selects the entry carrying index; an index without entry changes nothing.
    void setCurrentIndex(Veltrane::SettingsView::PanelIndex index);

private slots:
    void onItemSelectionChanged();
    void onApply() {}

private:
    void setupUi();

    QSharedPointer<AppData> m_appData;
    PanelIndex m_initial;
    QLabel *m_header = nullptr;
    QStackedWidget *m_stack = nullptr;
    QHash<int, QWidget *> m_panels;
    QHash<int, int> m_stackIndex;
    QHash<QListWidget *, QString> m_groupTitles;
    QList<QListWidget *> m_lists;
};

} // namespace Veltrane
