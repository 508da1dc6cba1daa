#pragma once

#include "services/frequencyband.h"
#include "widgets/formstate.h"

#include <QDialog>
#include <QSharedPointer>

class QDoubleSpinBox;
class QLineEdit;

namespace Veltrane {

class AppData;

// Adds a frequency band to a feed or edits one (a band with an id), then has
// the controller store its frequency bands. The band's id and feed are not
// shown; they travel unchanged, and so do values the operator did not change,
// unrounded. A number the controller did not give shows none and must be
// typed before Save, which says so until then.
class FrequencyBandDialog : public QDialog
{
    Q_OBJECT

public:
    FrequencyBandDialog(QSharedPointer<AppData> appData, FrequencyBand band, QWidget *parent = nullptr);
    ~FrequencyBandDialog() override;

    // The band as last sent (with its new id once added).
    FrequencyBand band() const { return m_band; }

protected slots:
    void onSave();
    void onCancel();

private:
    // The band's numbers, each sent with every Save.
    QList<QWidget *> numbers() const;
    QDoubleSpinBox *addSpinBox(int row, const QString &label, int decimals, double minimum,
                               double maximum, const QString &suffix, double value);

    QSharedPointer<AppData> m_appData;
    FormState m_state;
    FrequencyBand m_band;
    QLineEdit *m_name = nullptr;
    QDoubleSpinBox *m_minFrequency = nullptr;
    QDoubleSpinBox *m_maxFrequency = nullptr;
    QDoubleSpinBox *m_gainAz = nullptr;
    QDoubleSpinBox *m_gainEl = nullptr;
    QDoubleSpinBox *m_alignment = nullptr;
};

} // namespace Veltrane
