/*
 * Builds a three-field form and turns its contents into one ServerEntry when Save is pressed.
 * m_edit, fixed at construction, decides whether the entry is added or updated and whether the
 * identity of the old one is carried over. For an edit, setServerEntry has to run before Save,
 * because the id and hardware id come from m_entry and not from any field.
 */
#include "ui/manualserverdialog.h"

#include "state/appdata.h"
#include "state/servermodel.h"
#include "widgets/dialogbuttons.h"
#include "widgets/repolish.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QVariant>

namespace Veltrane {

namespace {

constexpr int DefaultPort = 50051;

QLabel *formLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    return label;
}

// One helper for QLineEdit and QSpinBox alike: any Field with a constructor taking a parent fits.
// The dynamic properties are there for a style sheet to select on.
template <class Field>
Field *formField(const QString &objectName, QWidget *parent)
{
    auto *field = new Field(parent);
    field->setObjectName(objectName);
    field->setProperty("control", QStringLiteral("form"));
    field->setProperty("align", QStringLiteral("right"));
    return field;
}

QPushButton *primaryButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setProperty("style", QStringLiteral("primary"));
    return button;
}

} // namespace

ManualServerDialog::ManualServerDialog(QSharedPointer<AppData> appData, bool edit, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_edit(edit)
{
    setObjectName(QStringLiteral("Veltrane__ManualServerDialog"));
    setWindowTitle(edit ? QStringLiteral("Edit Server") : QStringLiteral("Add Server"));
    resize(304, 190);

    m_name = formField<QLineEdit>(QStringLiteral("name"), this);
    m_address = formField<QLineEdit>(QStringLiteral("ipAddress"), this);
    m_port = formField<QSpinBox>(QStringLiteral("port"), this);
    // The range comes before the value: a new spin box ends at 99 and would cut 50051 down to 99.
    // The upper bound also keeps the cast to quint16 in onSaveClicked lossless.
    m_port->setRange(100, 65535);
    m_port->setValue(DefaultPort);
    m_save = primaryButton(QStringLiteral("saveButton"), QStringLiteral("Save"), this);
    m_cancel = primaryButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(formLabel(QStringLiteral("labelName"), QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(formLabel(QStringLiteral("labelName_2"), QStringLiteral("IP Address:"), this), 1, 0);
    grid->addWidget(m_address, 1, 1);
    grid->addWidget(formLabel(QStringLiteral("labelName_3"), QStringLiteral("Port:"), this), 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, &ManualServerDialog::onSaveClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, m_save);
    // textEdited reports the operator's typing only, not setText, so the mark goes with the first
    // correction.
    connect(m_address, &QLineEdit::textEdited, this, [this] { setAddressValid(true); });
}

ManualServerDialog::~ManualServerDialog() = default;

// An entry equal to the held one changes nothing, so text already typed survives a repeated call.
void ManualServerDialog::setServerEntry(const ServerEntry &entry)
{
    if (entry == m_entry)
        return;
    m_entry = entry;
    m_name->setText(entry.name());
    m_address->setText(entry.address().toString());
    m_port->setValue(entry.port());
}

// Valid is expressed by removing the property: an invalid QVariant deletes a dynamic property, and
// reading an absent one gives an invalid QVariant too, so the comparison also works before the
// first mark.
void ManualServerDialog::setAddressValid(bool valid)
{
    const QVariant value = valid ? QVariant() : QVariant(false);
    if (m_address->property("valid") == value)
        return;
    m_address->setProperty("valid", value);
    repolish(m_address);
}

void ManualServerDialog::onSaveClicked()
{
    // A text that is no IP address would be saved as an entry that reaches
    // nothing: the operator corrects it first. An IPv6 address with a zone
    // ("%eth0") is refused the same way.
    const QHostAddress address(m_address->text().trimmed());
    if (address.isNull() || !address.scopeId().isEmpty()) {
        setAddressValid(false);
        m_address->setFocus();
        return;
    }

    const QString id = m_edit ? m_entry.id() : QString();
    // The hardware id of an edited entry is kept; a new one has none.
    const QString hardwareId = m_edit ? m_entry.hardwareId() : QString();
    // m_entry takes the typed values before the model has answered, so serverEntry() is meaningful
    // to a caller once the dialog is accepted.
    m_entry = ServerEntry(id, address, quint16(m_port->value()), m_name->text(), hardwareId);

    const QSharedPointer<ServerModel> model = m_appData ? m_appData->serverModel() : nullptr;
    if (!model)
        return;
    // A Status that tests true is a refusal. Only success accepts; otherwise the dialog stays open
    // with the fields as typed.
    const Core::Status status = m_edit ? model->updateServer(m_entry) : model->addServer(m_entry);
    if (!status)
        accept();
}

} // namespace Veltrane
