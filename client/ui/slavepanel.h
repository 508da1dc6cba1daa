#pragma once

#include <QSharedPointer>
#include <QWidget>

class QComboBox;

namespace Veltrane {

class AppData;
class FormState;

// The Slave mode's page: the selector of the slave source that the pedestal
// follows. The operator's choice becomes the controller's active source;
// the selector follows the controller's announcements without answering
// them, names the active source by its id through any change of the list,
// and selects none while the active source is unknown. A refused choice is
// put back and reported.
class SlavePanel : public QWidget
{
    Q_OBJECT

public:
    explicit SlavePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~SlavePanel() override;

public slots:
    void onActiveSourceChanged(int row);
    void setActiveSource();

private:
    QSharedPointer<AppData> m_appData;
    QComboBox *m_sources;
    FormState *m_state;

    // Loads what the slave model knows of the list and the active source.
    void showActiveSource();
};

} // namespace Veltrane
