#pragma once

#include "widgets/formstate.h"

#include "nv-designate.pb.h"

#include <QDialog>
#include <QSharedPointer>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Veltrane {

class AppData;
class StatusFields;

// Creates or edits one designated target: its name and one kind of
// coordinates (azimuth and elevation, GPS or ECEF). Fields the dialog does not
// show (guid, description, look direction, the Az/El range) travel unchanged,
// and so do coordinates the operator did not change, unrounded. A number the
// controller gave none for goes back as 0 where the dialog does not show it
// (a look direction with neither angle known goes not at all); a shown
// coordinate without a value is typed before Save, which says so until then.
class DesignateDialog : public QDialog
{
    Q_OBJECT

public:
    using Designate = Norvastile::Proto::Designate::Designate;

    // The type box's item data: the field number of the record's coordinates.
    enum Kind { AzEl = Designate::kHcs, Gps = Designate::kGps, Ecef = Designate::kEcef };

    explicit DesignateDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    DesignateDialog(QSharedPointer<AppData> appData, Designate designate, QWidget *parent = nullptr);
    ~DesignateDialog() override;

public slots:
    // Save: sends the record; closes once the controller took it, otherwise
    // shows why and stays open.
    void accept() override;
    void updateControls();
    void onUseCurrentPosition();

private:
    struct Row
    {
        QLabel *label;
        QDoubleSpinBox *editor;
    };

    void setupUi();
    QList<QWidget *> shownCoordinates() const;
    void updateSave();
    QDoubleSpinBox *addCoordinate(QGridLayout *grid, int row, const QString &label, int decimals, double minimum,
                                  double maximum, const QString &suffix);

    QSharedPointer<AppData> m_appData;
    FormState m_state;
    bool m_edit = false;
    Designate m_designate;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QList<Row> m_rows; // azimuth, elevation, latitude, longitude, altitude, x, y, z
    QPushButton *m_useCurrentPosition = nullptr;
    QPushButton *m_save = nullptr;
    StatusFields *m_fields = nullptr;
};

} // namespace Veltrane
