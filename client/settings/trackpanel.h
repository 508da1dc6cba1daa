/*
 * Declares the tracking-loop panel, which keeps a pointer to each editor so that load() can fill
 * it and onApply() can read it back.
 */
#pragma once

#include "settings/settingspanelbase.h"

// Forward declarations are enough for pointers; code that uses the editors has to include the
// widget headers itself.
class QDoubleSpinBox;
class QSpinBox;

namespace Veltrane {

class SwitchButton;

// The controller's tracking-loop settings: dynamic noise bandwidth, the
// error matched filter, the SCM high-pass filter and the loop update rate.
class TrackPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit TrackPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~TrackPanel() override;

    // The accessors return the panel's live editors, not copies, so changing one changes what
    // onApply() works with.
    QDoubleSpinBox *gainEditor() const { return m_gain; }
    QDoubleSpinBox *thresholdEditor() const { return m_threshold; }
    QDoubleSpinBox *thresholdGainEditor() const { return m_thresholdGain; }
    QDoubleSpinBox *minimumEditor() const { return m_minimum; }
    QDoubleSpinBox *maximumEditor() const { return m_maximum; }
    QSpinBox *smoothingEditor() const { return m_smoothing; }
    QSpinBox *filterLengthEditor() const { return m_filterLength; }
    SwitchButton *highPassEditor() const { return m_highPass; }
    QSpinBox *rateEditor() const { return m_rate; }

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    // None of these has a default value: the constructor's initializer list sets them all, in this
    // order, and a new pointer must be added there.
    QDoubleSpinBox *m_gain;
    QDoubleSpinBox *m_threshold;
    QDoubleSpinBox *m_thresholdGain;
    QDoubleSpinBox *m_minimum;
    QDoubleSpinBox *m_maximum;
    QSpinBox *m_smoothing;
    QSpinBox *m_filterLength;
    SwitchButton *m_highPass;
    QSpinBox *m_rate;
};

} // namespace Veltrane
