/*
 * Edits the controller's tracking-loop settings through TrackClientService. The constructor
 * creates the editors with their limits, lays them out and registers them with the form state.
 * load() reads the settings one by one, so a failed read affects only its own editors, and
 * onApply() sends them through an ApplyReport and saves the items it collected. Both return at
 * once without a service. Minimum and maximum bandwidth are two editors but one setting, read and
 * sent together.
 */
#include "settings/trackpanel.h"

#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "widgets/switchbutton.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace Veltrane {

namespace Track = Norvastile::Proto::Track;

namespace {

// Two decimals apply to the box's contents as well as to its text: 0.126 put into it becomes 0.13.
// The lower bound is 0 for every box made here.
QDoubleSpinBox *doubleBox(double max, double step, const QString &suffix = QString())
{
    auto *box = new QDoubleSpinBox;
    box->setDecimals(2);
    box->setRange(0.0, max);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    return box;
}

// A QSpinBox moves a value outside its range to the nearest bound, so with limits 10 and 100 a 5
// is shown as 10.
QSpinBox *intBox(int min, int max)
{
    auto *box = new QSpinBox;
    box->setRange(min, max);
    return box;
}


} // namespace

// The editors are created without a parent and handed to the form by addField() below. Their
// limits are set only here; onApply() does no range check of its own.
TrackPanel::TrackPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_gain(doubleBox(10.0, 0.1))
    , m_threshold(doubleBox(1.0, 0.1))
    , m_thresholdGain(doubleBox(100.0, 1.0))
    , m_minimum(doubleBox(5.0, 0.1, QStringLiteral(" Hz")))
    , m_maximum(doubleBox(10.0, 0.1, QStringLiteral(" Hz")))
    , m_smoothing(intBox(1, 50))
    , m_filterLength(intBox(1, 10))
    , m_highPass(new SwitchButton)
    , m_rate(intBox(10, 100))
{
    gate(missionRoles(),
         QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change track "
                        "settings.</font></b>"));
    addField(QStringLiteral("Dynamic Bw Gain:"), m_gain);
    addField(QStringLiteral("Dynamic Bw Threshold:"), m_threshold);
    addField(QStringLiteral("Dynamic Bw Threshold Gain:"), m_thresholdGain);
    addField(QStringLiteral("Dynamic Bw Min:"), m_minimum);
    addField(QStringLiteral("Dynamic Bw Max:"), m_maximum);
    addField(QStringLiteral("Dynamic Est. Smoothing Factor:"), m_smoothing);
    addField(QStringLiteral("Error - Matched Filter Length:"), m_filterLength);
    addField(QStringLiteral("SCM High Pass Filter:"), m_highPass);
    addField(QStringLiteral("Loop Update Rate:"), m_rate);
    // The element type is spelled out because the pointers have different types, from which a
    // plain braced list could not be deduced. An editor added to the form has to be added here
    // too.
    for (QWidget *editor : std::initializer_list<QWidget *>{m_gain, m_threshold, m_thresholdGain, m_minimum,
                                                            m_maximum, m_smoothing, m_filterLength, m_highPass,
                                                            m_rate})
        track(editor);
    finishForm();
}

TrackPanel::~TrackPanel() = default;

void TrackPanel::load()
{
    const auto service = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!service)
        return;
    FormState *form = state();
    // A value goes into its editor only when the read succeeded; otherwise the
    // editor is unread.
    const auto loadDouble = [&](QDoubleSpinBox *box, auto get) {
        // The value goes through a local, so a getter that fails cannot disturb what the box
        // shows. The getter comes in as a generic parameter, which lets each call below pass its
        // own lambda.
        double value = 0;
        if (form->read(box, value, get))
            form->load(box, value);
    };
    const auto loadInt = [&](QSpinBox *box, auto get) {
        int value = 0;
        if (form->read(box, value, get))
            form->load(box, value);
    };

    // For the bandwidth settings the service's getters say Bw where most of its setters say Bn;
    // the labels and config items in onApply() show which belong together.
    loadDouble(m_gain, [&](double &v) { return service->getDynamicBwGain(v); });
    loadDouble(m_threshold, [&](double &v) { return service->getDynamicBwThreshold(v); });
    loadDouble(m_thresholdGain, [&](double &v) { return service->getDynamicBwThresholdGain(v); });
    double minimum = 0;
    double maximum = 0;
    // A single call delivers both ends, so one result is recorded for the two editors: either both
    // are loaded or neither is.
    if (form->record({m_minimum, m_maximum}, service->getDynamicBwRange(minimum, maximum))) {
        form->load(m_minimum, minimum);
        form->load(m_maximum, maximum);
    }
    loadInt(m_smoothing, [&](int &v) { return service->getDynamicBwSmoothing(v); });
    loadInt(m_filterLength, [&](int &v) { return service->getErrorFilterLength(v); });
    // Done inline because the helpers above cover only the two kinds of spin box.
    bool highPass = false;
    if (form->read(m_highPass, highPass, [&](bool &v) { return service->getScmHighPassFilterEnable(v); }))
        form->load(m_highPass, highPass);
    loadInt(m_rate, [&](int &v) { return service->getLoopUpdateRate(v); });
}

void TrackPanel::onApply()
{
    const auto service = m_appData->getService<TrackClientService>(TrackClientService::serviceId());
    if (!service)
        return;
    ApplyReport<Track::ConfigItem> report(this, QStringLiteral("set track settings"));
    // The double settings receive their value as an argument, while the integer ones further down
    // read their editor directly. Calling value() on a double box would give the number rounded to
    // two decimals, so 0.126 would come back as 0.13; integers have no such loss.
    report.set(m_gain, QStringLiteral("Dynamic Bw Gain -"), Track::CI_DynamicBwGain,
               [&](double value) { return service->setDynamicBnGain(value); });
    report.set(m_threshold, QStringLiteral("Dynamic Bw Threshold -"), Track::CI_DynamicBwThreshold,
               [&](double value) { return service->setDynamicBnThreshold(value); });
    report.set(m_thresholdGain, QStringLiteral("Dynamic Bw Threshold Gain -"), Track::CI_DynamicBwThresholdGain,
               [&](double value) { return service->setDynamicBnThresholdGain(value); });
    // Both ends go out in one command under one config item, matching the single read in load().
    // Sending them separately would need a setter for each end, and the range has one for the
    // pair.
    report.set(m_minimum, m_maximum, QStringLiteral("Dynamic Bw Range -"), Track::CI_DynamicBwRange,
               [&](double minimum, double maximum) { return service->setDynamicBnRange(minimum, maximum); });
    report.set(m_smoothing, QStringLiteral("Dynamic Est. Smoothing Factor -"), Track::CI_DynamicBwSmoothing,
               [&] { return service->setDynamicEstimateSmoothing(m_smoothing->value()); });
    report.set(m_filterLength, QStringLiteral("Matched Filter Length -"), Track::CI_ErrorFilterLength,
               [&] { return service->setErrorFilterLength(m_filterLength->value()); });
    report.set(m_highPass, QStringLiteral("SCM High Pass Filter -"), Track::CI_ScmHighPassFilterEnable,
               [&] { return service->setScmHighPassFilterEnable(m_highPass->isChecked()); });
    report.set(m_rate, QStringLiteral("Loop Update Rate -"), Track::CI_LoopUpdateRate,
               [&] { return service->setLoopUpdateRate(m_rate->value()); });
    // Each setting has a config item of its own here, so the ids collected by the report are
    // passed on, not a fixed list. The save comes after all the set() calls because they supply
    // those ids.
    report.saveChanged([&](const QVector<Track::ConfigItem> &ids) { return service->saveConfiguration(-1, ids); });
    report.finish();
}

} // namespace Veltrane
