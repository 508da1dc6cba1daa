#pragma once

#include <QWidget>

namespace Veltrane {

// The operator's mode control of the pedestal. So far only the numbers that
// its hosts use: which settings page a settings button selects, and which
// features a host shows or hides.
class AxisModePanel : public QWidget
{
    Q_OBJECT

public:
    // The settings buttons, equal to the page index of the standard view's
    // right-hand stack.
    enum SettingsId {
        SI_Designates = 0,
        SI_Slave = 1,
        SI_Search = 2,
        SI_TrackChannel = 3,
        SI_Camera = 4,
    };
    Q_ENUM(SettingsId)

    // What showFeature shows or hides.
    enum FeatureId {
        FI_Manual = 0,
        FI_Slave = 1,
        FI_Search = 2,
        FI_Acquire = 3,
        FI_Track = 4,
        FI_Camera = 5,
        FI_Designate = 6,
        FI_ModeSettings = 7,
    };
    Q_ENUM(FeatureId)

    // Q_ENUM registers both as metatypes under their qualified names
    // ("Veltrane::AxisModePanel::SettingsId"), for queued signals.
    AxisModePanel() = delete;
};

} // namespace Veltrane
