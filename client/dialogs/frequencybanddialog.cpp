/*
 * Edits one frequency band and sends it to the controller. The constructor builds the form and,
 * for a band with an id, loads its values through m_state, which also holds Save back until the
 * numbers are there. onSave() writes the input into m_band, adds or updates the band, then has the
 * configuration saved, and closes the dialog only when no error was reported. m_band lives across
 * attempts, so its id decides anew on each Save between adding and updating.
 */
#include "dialogs/frequencybanddialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "rpc/clientchannel.h"
#include "services/feedclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace Veltrane {

namespace {
// Told apart from other failures in onSave(), where it gets a warning of its own instead of the
// command report.
constexpr int AlreadyExists = 6;
}

FrequencyBandDialog::FrequencyBandDialog(QSharedPointer<AppData> appData, FrequencyBand band,
                                         QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_state(&ErrorDialog::statusText), m_band(std::move(band))
{
    setObjectName(QStringLiteral("Veltrane__FrequencyBandDialog"));
    // An empty id means a band still to be added: it gets the "Add" title and keeps the starting
    // values set below.
    const bool existing = !m_band.id.isEmpty();
    setWindowTitle(QStringLiteral("%1 Frequency Band").arg(existing ? QStringLiteral("Edit") : QStringLiteral("Add")));

    // Must come before the addSpinBox() calls, which fetch this grid through layout().
    QGridLayout *grid = Form::grid(this);
    m_name = Form::editor(new QLineEdit(this));
    m_name->setObjectName(QStringLiteral("name"));
    Form::addRow(grid, 0, QStringLiteral("Name:"), m_name);
    const QString megahertz = QStringLiteral(" MHz");
    const QString gain = QStringLiteral(" \u00B0/V");
    m_minFrequency = addSpinBox(1, QStringLiteral("Min. Freq.:"), 1, 0, 6000, megahertz, 1480.0);
    m_maxFrequency = addSpinBox(2, QStringLiteral("Max. Freq.:"), 1, 0, 6000, megahertz, 1490.0);
    m_gainAz = addSpinBox(3, QStringLiteral("%1 Detector Gain:").arg(QStringLiteral("Az")), 2, -100,
                          100, gain, 1.0);
    m_gainEl = addSpinBox(4, QStringLiteral("%1 Detector Gain:").arg(QStringLiteral("El")), 2, -100,
                          100, gain, 1.0);
    m_alignment = addSpinBox(5, QStringLiteral("Alignment Angle:"), 2, -360, 360,
                             QStringLiteral(" \u00B0"), 0.0);
    m_minFrequency->setObjectName(QStringLiteral("minFrequency"));
    m_maxFrequency->setObjectName(QStringLiteral("maxFrequency"));
    m_gainAz->setObjectName(QStringLiteral("detectorGainAz"));
    m_gainEl->setObjectName(QStringLiteral("detectorGainEl"));
    m_alignment->setObjectName(QStringLiteral("alignmentAngle"));

    if (existing) {
        m_state.load(m_name, m_band.name);
        m_state.load(m_minFrequency, m_band.minFrequency);
        m_state.load(m_maxFrequency, m_band.maxFrequency);
        m_state.load(m_gainAz, m_band.detectorGainAz);
        m_state.load(m_gainEl, m_band.detectorGainEl);
        m_state.load(m_alignment, m_band.alignmentAngle);
    }

    // The fields fill rows 0 to 5, so the empty row is 6 and the buttons go into row 7. Another
    // field would shift this number.
    QHBoxLayout *buttons = Form::addFoot(grid, 6, 4);
    QPushButton *save = Form::button(QStringLiteral("Save"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    // Every number of the band goes out: one the controller did not give
    // is typed first.
    m_state.requireValues(save, numbers());
    connect(save, &QPushButton::clicked, this, &FrequencyBandDialog::onSave);
    connect(cancel, &QPushButton::clicked, this, &FrequencyBandDialog::onCancel);
    DialogButtons::enterPresses(this, save);

    // An open dialog is rejected when the session ends, so a band read from one controller is not
    // saved to the next. It is not deleted by this.
    closeWithSession(this, m_appData);
    resize(320, 240);
}

FrequencyBandDialog::~FrequencyBandDialog() = default;

QDoubleSpinBox *FrequencyBandDialog::addSpinBox(int row, const QString &label, int decimals,
                                                double minimum, double maximum,
                                                const QString &suffix, double value)
{
    auto *editor = Form::editor(new QDoubleSpinBox(this));
    editor->setDecimals(decimals);
    // The range has to precede the value: a new spin box ends at 99.99 and would clamp 1480 to
    // that. The decimals come earlier still, as both range and value are rounded to them.
    editor->setRange(minimum, maximum);
    editor->setSuffix(suffix);
    editor->setValue(value);
    m_state.add(editor);
    // The cast relies on the constructor having installed a grid as the layout; nothing checks it
    // here.
    Form::addRow(static_cast<QGridLayout *>(layout()), row, label, editor);
    return editor;
}

QList<QWidget *> FrequencyBandDialog::numbers() const
{
    // The editors that requireValues() watches for the Save button. A new number has to be added
    // here as well as in the constructor and onSave(); the name is left out and so is not
    // required.
    return {m_minFrequency, m_maxFrequency, m_gainAz, m_gainEl, m_alignment};
}

void FrequencyBandDialog::onSave()
{
    const auto feed = m_appData->getService<FeedClientService>(FeedClientService::serviceId());
    if (!feed)
        return;
    // What the operator did not change goes back as it came; without a
    // value for each number nothing goes (Save says why).
    const std::optional<double> minFrequency = m_state.value(m_minFrequency);
    const std::optional<double> maxFrequency = m_state.value(m_maxFrequency);
    const std::optional<double> gainAz = m_state.value(m_gainAz);
    const std::optional<double> gainEl = m_state.value(m_gainEl);
    const std::optional<double> alignment = m_state.value(m_alignment);
    // All five are checked before m_band is touched, so a missing number cannot leave it half
    // updated.
    if (!minFrequency || !maxFrequency || !gainAz || !gainEl || !alignment)
        return;
    // Written before the call and kept if it fails; the next Save overwrites these fields with
    // what the form holds then.
    m_band.name = m_name->text();
    m_band.minFrequency = *minFrequency;
    m_band.maxFrequency = *maxFrequency;
    m_band.detectorGainAz = *gainAz;
    m_band.detectorGainEl = *gainEl;
    m_band.alignmentAngle = *alignment;

    // An added band keeps its new id, so that a retry after a failed save
    // updates it rather than adding it twice.
    const Core::Status status = m_band.id.isEmpty() ? feed->addFrequencyBand(m_band)
                                                    : feed->updateFrequencyBand(m_band);
    if (status == AlreadyExists) {
        // The box has no parent and show() returns at once, so it deletes itself when finished.
        // The form stays open behind it for the range to be corrected.
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"),
                                    QStringLiteral("Failed to add frequency band. Frequency range "
                                                   "already exists or overlaps another band!"),
                                    QMessageBox::Ok);
        box->setObjectName(QStringLiteral("overlapWarning"));
        connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->show();
        return;
    }

    CommandReport errors(m_appData, QStringLiteral("save frequency band"), this);
    errors.add(QStringLiteral("Frequency Band -"), status);
    // A status of zero is success. The configuration is saved only after the controller took the
    // band; otherwise the report holds just the first failure.
    if (!status)
        errors.add(QStringLiteral("Save Configuration -"),
                   feed->saveConfiguration(F_FeedAll, {Norvastile::Proto::Feed::CI_FrequencyBands}));
    // A false result means nothing failed. In the other case the dialog stays open with its input,
    // ready for another Save.
    if (!errors.finish())
        accept();
}

void FrequencyBandDialog::onCancel()
{
    // Undoes nothing: a band that was added before a failed configuration save stays on the
    // controller.
    reject();
}

} // namespace Veltrane
