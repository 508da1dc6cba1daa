#pragma once

#include "settings/settingspanelbase.h"

#include "common.pb.h"

class QComboBox;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

namespace Veltrane {

class SwitchButton;
struct FrequencyBand;

// One antenna feed: enable, type, mode, scan frequency, line swap and
// inversion, and the table of its frequency bands. Factory users edit
// everything; administrators only the scan frequency and the bands, and only
// while the feed is enabled.
class FeedHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    FeedHardwarePanel(QSharedPointer<AppData> appData, Feed feed, QWidget *parent = nullptr);
    ~FeedHardwarePanel() override;

    Feed feed() const { return m_feed; }
    SwitchButton *enableSwitch() const { return m_enable; }
    QComboBox *typeComboBox() const { return m_type; }
    QComboBox *modeComboBox() const { return m_mode; }
    QSpinBox *scanFrequencySpinBox() const { return m_scanFrequency; }
    SwitchButton *swapSwitch() const { return m_swap; }
    SwitchButton *line0Switch() const { return m_line0; }
    SwitchButton *line1Switch() const { return m_line1; }
    QTableView *bandTable() const { return m_table; }
    QPushButton *addBandButton() const { return m_addBand; }
    QPushButton *editBandButton() const { return m_editBand; }
    QPushButton *deleteBandButton() const { return m_deleteBand; }

public slots:
    void onApply() override;

private slots:
    void onAddFrequencyBand();
    void onUpdateFrequencyBand();
    void onDeleteFrequencyBand();

protected:
    void load() override;
    bool mayEdit(const QWidget *widget) const override;

private:
    // The model row of the one selected band, or -1.
    int selectedBandRow() const;
    void openBandDialog(const FrequencyBand &band);

    Feed m_feed;
    SwitchButton *m_enable = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_mode = nullptr;
    QSpinBox *m_scanFrequency = nullptr;
    SwitchButton *m_swap = nullptr;
    SwitchButton *m_line0 = nullptr;
    SwitchButton *m_line1 = nullptr;
    QSortFilterProxyModel *m_bands = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_addBand = nullptr;
    QPushButton *m_editBand = nullptr;
    QPushButton *m_deleteBand = nullptr;
    bool m_factory = false;
    bool m_scanEditable = false; // the scan frequency, by role and the feed's enable
};

} // namespace Veltrane
