#include "dialogs/designatedialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "rpc/controllervalue.h"
#include "services/designateclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"
#include "widgets/statusfields.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace Veltrane {

namespace {
enum RowIndex { Azimuth, Elevation, Latitude, Longitude, Altitude, X, Y, Z };

// A number the dialog does not show goes back as the controller gave it;
// one it gave none for goes as 0, what such a field holds when it was never
// set (a new coordinate's range, a new designate's look), which the
// record's wire form leaves out.
void clearUnknown(CoordHcs &coord)
{
    if (!ControllerValue::isKnown(coord.az()))
        coord.set_az(0);
    if (!ControllerValue::isKnown(coord.el()))
        coord.set_el(0);
    if (!ControllerValue::isKnown(coord.range()))
        coord.set_range(0);
}
} // namespace

DesignateDialog::DesignateDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_state(&ErrorDialog::statusText)
{
    setupUi();
    closeWithSession(this, m_appData);
}

DesignateDialog::DesignateDialog(QSharedPointer<AppData> appData, Designate designate,
                                 QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_state(&ErrorDialog::statusText), m_edit(true),
      m_designate(std::move(designate))
{
    setupUi();
    closeWithSession(this, m_appData);
    m_state.load(m_name, QString::fromStdString(m_designate.name()));
    const auto load = [this](int row, double value) { m_state.load(m_rows[row].editor, value); };
    switch (m_designate.coords_case()) {
    case Designate::kHcs:
        load(Azimuth, m_designate.hcs().az());
        load(Elevation, m_designate.hcs().el());
        break;
    case Designate::kGps:
        load(Latitude, m_designate.gps().lat());
        load(Longitude, m_designate.gps().lon());
        load(Altitude, m_designate.gps().alt());
        break;
    case Designate::kEcef:
        load(X, m_designate.ecef().x());
        load(Y, m_designate.ecef().y());
        load(Z, m_designate.ecef().z());
        break;
    case Designate::COORDS_NOT_SET:
        break;
    }
    const int index = m_type->findData(static_cast<int>(m_designate.coords_case()));
    if (index >= 0)
        m_type->setCurrentIndex(index);
    updateSave();
}

DesignateDialog::~DesignateDialog() = default;

QDoubleSpinBox *DesignateDialog::addCoordinate(QGridLayout *grid, int row, const QString &label, int decimals,
                                               double minimum, double maximum,
                                               const QString &suffix)
{
    auto *editor = Form::editor(new QDoubleSpinBox(this));
    editor->setDecimals(decimals);
    editor->setRange(minimum, maximum);
    editor->setSuffix(suffix);
    m_state.add(editor);
    QLabel *rowLabel = Form::addRow(grid, row, label, editor);
    m_rows.append({rowLabel, editor});
    return editor;
}

void DesignateDialog::setupUi()
{
    setObjectName(QStringLiteral("Veltrane__DesignateDialog"));
    setWindowTitle(QStringLiteral("%1 Designate").arg(m_edit ? QStringLiteral("Edit") : QStringLiteral("Add")));

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    m_name = Form::editor(new QLineEdit(this));
    m_name->setObjectName(QStringLiteral("name"));
    m_type = Form::editor(new QComboBox(this));
    m_type->setObjectName(QStringLiteral("type"));
    m_type->addItem(QStringLiteral("Azimuth & Elevation"), static_cast<int>(AzEl));
    m_type->addItem(QStringLiteral("GPS"), static_cast<int>(Gps));
    m_type->addItem(QStringLiteral("ECEF (XYZ)"), static_cast<int>(Ecef));
    m_type->setCurrentIndex(0);
    Form::addRow(grid, 0, QStringLiteral("Name"), m_name);
    Form::addRow(grid, 1, QStringLiteral("Type"), m_type);

    const QString degrees = QStringLiteral(" \u00B0");
    const QString metres = QStringLiteral(" m");
    addCoordinate(grid, 2, QStringLiteral("Azimuth [\u00B0]:"), 3, -720, 720, degrees);
    addCoordinate(grid, 3, QStringLiteral("Elevation:"), 3, -90, 270, degrees);
    addCoordinate(grid, 4, QStringLiteral("Latitude:"), 6, -90, 90, degrees);
    addCoordinate(grid, 5, QStringLiteral("Longitude:"), 6, -180, 180, degrees);
    addCoordinate(grid, 6, QStringLiteral("Altitude:"), 3, -1000000, 1000000, metres);
    addCoordinate(grid, 7, QStringLiteral("X:"), 3, -1000000, 1000000, metres);
    addCoordinate(grid, 8, QStringLiteral("Y:"), 3, -1000000, 1000000, metres);
    addCoordinate(grid, 9, QStringLiteral("Z:"), 3, -1000000, 1000000, metres);
    const char *names[] = {"azimuth", "elevation", "latitude", "longitude", "altitude", "x", "y", "z"};
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].editor->setObjectName(QString::fromLatin1(names[i]));

    QHBoxLayout *buttons = Form::addFoot(grid, 10, 6);
    m_useCurrentPosition = Form::button(QStringLiteral("Use Current Position"), this);
    buttons->insertWidget(0, m_useCurrentPosition);
    m_save = Form::button(QStringLiteral("Save"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    connect(m_useCurrentPosition, &QPushButton::clicked, this, &DesignateDialog::onUseCurrentPosition);
    connect(m_save, &QPushButton::clicked, this, &DesignateDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter saves; it never replaces what was typed.
    DialogButtons::enterPresses(this, m_save);

    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DesignateDialog::updateControls);
    updateControls();

    // The pedestal's position while the controller's status gives it, from
    // a status of exactly two axes.
    m_fields = new StatusFields(m_appData, &m_state, this);
    m_state.setRule([this](const QWidget *widget) { return m_fields->allows(widget); });
    const auto actual = [](Axis axis) {
        return [axis](const Norvastile::Proto::Status::Status &s) {
            return s.axis_size() == 2 ? s.axis(axis).positionactual() : std::numeric_limits<double>::quiet_NaN();
        };
    };
    m_fields->addCommand(m_useCurrentPosition, {actual(Az), actual(El)}, QStringLiteral("current position"));
    updateSave();
}

void DesignateDialog::updateControls()
{
    const int kind = m_type->currentData().toInt();
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool visible = (i <= Elevation && kind == AzEl)
                             || (i >= Latitude && i <= Altitude && kind == Gps)
                             || (i >= X && kind == Ecef);
        m_rows[i].label->setVisible(visible);
        m_rows[i].editor->setVisible(visible);
    }
    m_useCurrentPosition->setVisible(kind == AzEl);
    updateSave();
}

void DesignateDialog::onUseCurrentPosition()
{
    const auto model = m_appData->statusModel();
    // A position not known is not one to save: the button is disabled then.
    if (!model || !m_fields->allows(m_useCurrentPosition))
        return;
    const Norvastile::Proto::Status::Status &status = model->status();
    // As the operator's own entry: what the boxes show is what is saved.
    m_state.setOperatorValue(m_rows[Azimuth].editor, status.axis(Az).positionactual());
    m_state.setOperatorValue(m_rows[Elevation].editor, status.axis(El).positionactual());
    updateSave();
}

// The shown coordinates of the chosen kind.
QList<QWidget *> DesignateDialog::shownCoordinates() const
{
    QList<QWidget *> shown;
    for (const Row &row : m_rows) {
        if (!row.editor->isHidden())
            shown << row.editor;
    }
    return shown;
}

// A coordinate the controller gave as unknown is not sent back: Save waits
// for a value in its place, and says so.
void DesignateDialog::updateSave()
{
    if (m_save)
        m_state.requireValues(m_save, shownCoordinates());
}

void DesignateDialog::accept()
{
    // Save waits for a value in each coordinate shown.
    for (const Row &row : m_rows) {
        if (!row.editor->isHidden() && !m_state.value(row.editor))
            return;
    }
    const auto value = [this](int row) { return m_state.value(m_rows[row].editor); };
    m_designate.set_name(m_name->text().toStdString());
    // Another kind replaces the coordinates; the same kind keeps what the
    // dialog does not show (the Az/El range).
    const int kind = m_type->currentData().toInt();
    // What the operator did not change goes back as it came.
    if (kind != m_designate.coords_case())
        m_designate.clear_coords();
    switch (kind) {
    case AzEl:
        m_designate.mutable_hcs()->set_az(*value(Azimuth));
        m_designate.mutable_hcs()->set_el(*value(Elevation));
        clearUnknown(*m_designate.mutable_hcs());
        break;
    case Gps:
        m_designate.mutable_gps()->set_lat(*value(Latitude));
        m_designate.mutable_gps()->set_lon(*value(Longitude));
        m_designate.mutable_gps()->set_alt(*value(Altitude));
        break;
    case Ecef:
        m_designate.mutable_ecef()->set_x(*value(X));
        m_designate.mutable_ecef()->set_y(*value(Y));
        m_designate.mutable_ecef()->set_z(*value(Z));
        break;
    }
    // The look direction is the controller's: without either angle known
    // the designate goes without one, as a new designate does.
    if (m_designate.has_look()) {
        const CoordHcs &look = m_designate.look();
        if (!ControllerValue::isKnown(look.az()) && !ControllerValue::isKnown(look.el()))
            m_designate.clear_look();
        else
            clearUnknown(*m_designate.mutable_look());
    }

    const auto service = m_appData->getService<DesignateClientService>(DesignateClientService::serviceId());
    if (!service)
        return;
    Core::Status status;
    if (m_edit) {
        status = service->update(m_designate);
    } else {
        // A new designate goes out without a guid, also when a refused
        // attempt brought one back.
        Designate created = m_designate;
        created.clear_guid();
        status = service->create(created);
    }
    if (!status) {
        close();
        return;
    }
    CommandReport errors(m_appData, QStringLiteral("save designate"), this);
    errors.add(QStringLiteral("Designate -"), status);
    errors.finish();
}

} // namespace Veltrane
