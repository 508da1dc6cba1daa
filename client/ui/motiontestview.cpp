/*
 * Builds a panel with three motion groups and a column of two buttons, and turns each click into
 * calls on the motion service. The constructor lays out the widgets and keeps pointers to the spin
 * boxes and buttons in the private object, which the click handlers read. Each handler looks the
 * service up anew, sends its commands and passes their results to a CommandReport, which it closes
 * with finish(). No motion state is kept here between clicks; what a handler sends comes from the
 * boxes at that moment, or is a fixed zero for the stop.
 */
#include "ui/motiontestview.h"

#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "widgets/commandreport.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>
#include <QVBoxLayout>

namespace Veltrane {

namespace {

// The spin boxes of one motion group.
struct AxisValues
{
    // Both boxes are created by motionGroup() and belong to its group box through Qt's parent
    // ownership; these pointers are for reading the values on a click and must not be deleted
    // here.
    QDoubleSpinBox *elevation = nullptr;
    QDoubleSpinBox *azimuth = nullptr;
};

// The dynamic property marks the button for style sheet rules that select on it. It is set at
// creation, because a style sheet does not pick up a later property change until the widget is
// polished again.
QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("style", QStringLiteral("primary"));
    return button;
}

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    return label;
}

// The range is the only limit this view puts on what is sent: the box cannot hold a value outside
// it. A new box starts at 0, which lies in each range used below, so "Go" without an edit sends 0.
QDoubleSpinBox *formSpinBox(double minimum, double maximum, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setProperty("control", QStringLiteral("form"));
    box->setProperty("align", QStringLiteral("right"));
    return box;
}

// "EL" and "Az" rows with their spin boxes, the "Go" button below.
QGroupBox *motionGroup(const QString &title, double elMin, double elMax, double azMin, double azMax,
                       AxisValues &values, QPushButton *&go)
{
    // The group box has no parent yet; it gets one when the constructor adds it to the view's
    // layout. Its children are parented to it at once.
    auto *box = new QGroupBox(title);
    auto *grid = new QGridLayout(box);
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(0);
    // values and go are outputs: the constructor passes members of the private object, which the
    // connections and click handlers use later.
    values.elevation = formSpinBox(elMin, elMax, box);
    values.azimuth = formSpinBox(azMin, azMax, box);
    go = primaryButton(QStringLiteral("Go"), box);
    grid->addWidget(formLabel(QStringLiteral("EL"), box), 0, 0);
    grid->addWidget(values.elevation, 0, 1);
    grid->addWidget(formLabel(QStringLiteral("Az"), box), 1, 0);
    grid->addWidget(values.azimuth, 1, 1);
    grid->addWidget(go, 2, 1);
    // The expanding spacer in the row below the button takes up spare height, so that the form
    // rows stay together at the top.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    return box;
}

} // namespace

// The widget pointers are filled in by the constructor and stay owned by their Qt parents. The
// shared pointer keeps the application data alive as long as the view.
class MotionTestViewPrivate
{
public:
    QSharedPointer<AppData> appData;
    QPushButton *clearFaults = nullptr;
    QPushButton *stop = nullptr;
    QPushButton *goPosition = nullptr;
    QPushButton *goDelta = nullptr;
    QPushButton *goVelocity = nullptr;
    AxisValues position;
    AxisValues delta;
    AxisValues velocity;
};

MotionTestView::MotionTestView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), d_ptr(new MotionTestViewPrivate)
{
    Q_D(MotionTestView);
    d->appData = std::move(appData);

    auto *layout = new QGridLayout(this);
    // The limits come in the order elevation minimum and maximum, then azimuth minimum and
    // maximum. Here elevation takes -90 to 270 and azimuth -360 to 360; swapping the pairs would
    // compile without a word.
    layout->addWidget(motionGroup(QStringLiteral("Position"), -90, 270, -360, 360, d->position, d->goPosition),
                      0, 0);
    layout->addWidget(
        motionGroup(QStringLiteral("Position Relative"), -10, 10, -10, 10, d->delta, d->goDelta), 0, 1);
    layout->addWidget(
        motionGroup(QStringLiteral("Velocity"), -35, 35, -35, 35, d->velocity, d->goVelocity), 0, 2);

    auto *misc = new QGroupBox(QStringLiteral("Misc."));
    auto *miscLayout = new QVBoxLayout(misc);
    d->clearFaults = primaryButton(QStringLiteral("Clear Faults"), misc);
    d->stop = primaryButton(QStringLiteral("Stop Movement"), misc);
    miscLayout->addWidget(d->clearFaults);
    miscLayout->addWidget(d->stop);
    miscLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(misc, 0, 3);
    // Column 4 and row 1 hold nothing but these spacers, which take the spare width and height and
    // keep the groups in the top left corner.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

    // The connections come after the groups are built, because motionGroup() is what sets the
    // three "Go" pointers.
    connect(d->clearFaults, &QPushButton::clicked, this, &MotionTestView::onClearFaultsClicked);
    connect(d->stop, &QPushButton::clicked, this, &MotionTestView::onStopClicked);
    connect(d->goPosition, &QPushButton::clicked, this, &MotionTestView::onGoPositionClicked);
    connect(d->goDelta, &QPushButton::clicked, this, &MotionTestView::onGoPositionDeltaClicked);
    connect(d->goVelocity, &QPushButton::clicked, this, &MotionTestView::onGoVelocityClicked);
}

// Defined here, where MotionTestViewPrivate is complete: QScopedPointer has to see the whole class
// to delete it.
MotionTestView::~MotionTestView() = default;

// Each pair goes out azimuth first; the elevation call is made whatever the
// azimuth one returned, and a refusal of either is reported once.
void MotionTestView::onGoPositionClicked()
{
    Q_D(MotionTestView);
    // Without a motion service the click does nothing and no report is made; the other handlers do
    // the same.
    if (const auto motion = findService<MotionClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("move to the position"), this);
        report.add(QStringLiteral("Azimuth -"), motion->movePositionAbsolute(Az, d->position.azimuth->value(), 0, 0, 0));
        report.add(QStringLiteral("Elevation -"),
                   motion->movePositionAbsolute(El, d->position.elevation->value(), 0, 0, 0));
        report.finish();
    }
}

// The boxes are not reset after a click, so a second click sends the same step again: with 2 in
// the azimuth box, two clicks ask for two steps of 2.
void MotionTestView::onGoPositionDeltaClicked()
{
    Q_D(MotionTestView);
    if (const auto motion = findService<MotionClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("move by the step"), this);
        report.add(QStringLiteral("Azimuth -"), motion->movePositionRelative(Az, d->delta.azimuth->value(), 0, 0, 0));
        report.add(QStringLiteral("Elevation -"),
                   motion->movePositionRelative(El, d->delta.elevation->value(), 0, 0, 0));
        report.finish();
    }
}

// Nothing in this handler ends the motion it starts. Sending 0 for an axis, here or through the
// stop button, is how this view asks for standstill.
void MotionTestView::onGoVelocityClicked()
{
    Q_D(MotionTestView);
    if (const auto motion = findService<MotionClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("move at the velocity"), this);
        report.add(QStringLiteral("Azimuth -"), motion->moveVelocity(Az, d->velocity.azimuth->value(), 0, 0));
        report.add(QStringLiteral("Elevation -"), motion->moveVelocity(El, d->velocity.elevation->value(), 0, 0));
        report.finish();
    }
}

// A stop is a velocity command of 0 for both axes, whatever the boxes hold. As in the other
// handlers, the elevation call does not depend on how the azimuth one went.
void MotionTestView::onStopClicked()
{
    Q_D(MotionTestView);
    if (const auto motion = findService<MotionClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("stop the movement"), this);
        report.add(QStringLiteral("Azimuth -"), motion->moveVelocity(Az, 0, 0, 0));
        report.add(QStringLiteral("Elevation -"), motion->moveVelocity(El, 0, 0, 0));
        report.finish();
    }
}

// A single call that names no axis, unlike the motion commands, so the report has one entry.
void MotionTestView::onClearFaultsClicked()
{
    Q_D(MotionTestView);
    if (const auto motion = findService<MotionClientService>(d->appData.data())) {
        CommandReport report(d->appData, QStringLiteral("clear faults"), this);
        report.add(QStringLiteral("Clear Faults -"), motion->clearFaults());
        report.finish();
    }
}

} // namespace Veltrane
