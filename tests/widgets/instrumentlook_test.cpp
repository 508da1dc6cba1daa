// The painted instruments as the operator sees them: driven through values
// and events, partly repainted, they end as a freshly built one shows the
// same state.
#include "pixels.h"
#include "qtprinters.h"

#include "widgets/agcmeterbutton.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/trackerror.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// An instrument with what its owner gives it, shown alone in a window.
class Rig
{
public:
    // Rigs are deleted through std::unique_ptr<Rig>, so the destructor has to be virtual.
    virtual ~Rig() = default;

    // The state of a step of a sequence, as the owner sets it.
    virtual void setStep(int step) = 0;
    // The owner's repaint tick.
    virtual void refresh() = 0;
    // Points to a member of the derived rig; the caller must not delete it.
    virtual QWidget *instrument() = 0;

    QWidget window;

    // Call it once for each rig, as it gives the window its layout and moves the instrument into
    // it. A failed ASSERT returns from here only; the calling test goes on.
    void show(const QSize &size)
    {
        auto *layout = new QVBoxLayout(&window);
        // The margin leaves a strip of the window's own background visible around the instrument:
        // a 300 x 280 window holds a 294 x 274 dial.
        layout->setContentsMargins(3, 3, 3, 3);
        layout->addWidget(instrument());
        window.setAutoFillBackground(true);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
};

// Holds the dial and everything it displays as plain members. The dial gets pointers to the
// needles and read-outs, so they have to live as long as it is in use.
class DialRig : public Rig
{
public:
    DialRig()
    {
        command.setColor(QColor(255, 64, 0));
        command.setName(QStringLiteral("Command"));
        actual.setColor(QColor(70, 130, 180));
        actual.setName(QStringLiteral("Actual"));
        dial.setLabel(QStringLiteral("Elevation"));
        dial.setSubLabel(QStringLiteral("[Degrees]"));
        dial.setHasLimitIndicators(true);
        dial.setOffset(-90);
        dial.setDisplayStartAngle(-90);
        dial.setDisplayStopAngle(270);
        dial.setStartAngle(-30);
        dial.setStopAngle(210);
        dial.setLimitsEnabled(true);
        dial.setMinLimit(-5);
        dial.setMaxLimit(185);
        for (DialReadout *r : {&velocity, &slave}) {
            r->setLabelColor(Qt::white);
            r->setValueColor(Qt::white);
        }
        velocity.setLabel(QStringLiteral("Velocity"));
        slave.setLabel(QStringLiteral("Slave "));
        dial.addReadout(&velocity);
        dial.addReadout(&slave);
        dial.addNeedle(&command);
        dial.addNeedle(&actual);
    }
    // The dial is a member, not a heap object. Taking it out of the window first makes sure the
    // window does not own it while the rig is torn down.
    ~DialRig() override { dial.setParent(nullptr); }

    // Sets every changing value from the step number alone, never from the previous step. That
    // lets a fresh rig jump straight to the state a driven one reached. Step 25 gives a command of
    // 357.5, an actual of 18.75 and a velocity of 7.25.
    void setStep(int step) override
    {
        command.setAngle(20 + 13.5 * step);
        actual.setAngle(200 - 7.25 * step);
        velocity.setValue(QString::number(step * 0.37 - 2, 'f', 2));
        // Odd steps show dashes in red, even ones a number in green, so both text and colour
        // change from one step to the next.
        slave.setValue(step % 2 ? QStringLiteral("--.--") : QString::number(step * 4.5, 'f', 2));
        slave.setValueColor(step % 2 ? QColor(255, 0, 0) : QColor(0, 255, 0));
        // The lamps are on the face, drawn again when they change.
        dial.setSwMinLimit(step % 8 < 4);
        // The two lamps change at different steps: the first flips every 4 steps, the second every
        // 5, and both flip together at step 20.
        dial.setHwMaxLimit(step % 10 < 5);
    }
    void refresh() override { dial.redraw(false); }
    QWidget *instrument() override { return &dial; }

    Dial dial;
    DialNeedle command, actual;
    DialReadout velocity{Qt::AlignTop | Qt::AlignLeft};
    DialReadout slave{Qt::AlignBottom | Qt::AlignRight};
};

// Follows the same pattern as DialRig: members on loan to the meter, and a state that depends on
// the step number only.
class MeterRig : public Rig
{
public:
    MeterRig()
    {
        meter.setBeamwidth(6);
        meter.setShow45DegreeAxis(true);
        for (DialReadout *r : {&az, &el}) {
            r->setLabelColor(Qt::white);
            meter.addReadout(r);
        }
        az.setLabel(QStringLiteral("Azimuth"));
        el.setLabel(QStringLiteral("Elevation"));
    }
    ~MeterRig() override { meter.setParent(nullptr); }

    void setStep(int step) override
    {
        // Inactive at steps 1, 4, 7 and so on. The errors are still set then, while the read-outs
        // turn to red dashes.
        const bool active = step % 3 != 1;
        meter.setActive(active);
        meter.setAzError(3 * std::sin(step * 0.7));
        meter.setElError(-2 * std::cos(step * 0.4));
        for (DialReadout *r : {&az, &el})
            r->setValueColor(active ? QColor(Qt::white) : QColor(255, 0, 0));
        // The text is taken from the meter after its errors were set, so number and dot belong to
        // the same step.
        az.setValue(active ? QString::number(meter.azError(), 'f', 2) : QStringLiteral("--.--"));
        el.setValue(active ? QString::number(meter.elError(), 'f', 2) : QStringLiteral("--.--"));
    }
    void refresh() override { meter.refresh(); }
    QWidget *instrument() override { return &meter; }

    TrackError meter;
    DialReadout az{Qt::AlignBottom | Qt::AlignRight};
    DialReadout el{Qt::AlignBottom | Qt::AlignLeft};
};

class AgcRig : public Rig
{
public:
    AgcRig()
    {
        meter.setMaximum(100);
        meter.setAcquireEnabled(true);
    }
    ~AgcRig() override { meter.setParent(nullptr); }

    void setStep(int step) override
    {
        // Swings between 5 and 95, which stays inside the maximum of 100 set in the constructor.
        meter.setLevel(50 + 45 * std::sin(step * 0.8));
        // Every fourth step brings a much longer name, so the text has to be laid out anew and
        // then go back to the short one.
        meter.setName(step % 4 ? QStringLiteral("2 - L Band") : QStringLiteral("2 - L Band Telemetry Downlink"));
        meter.setAboveThreshold(step % 2 == 0);
        meter.setSaturated(step % 5 == 3);
        meter.setReceiverConnected(step % 3 != 2);
        meter.setChecked(step % 4 == 0);
    }
    void refresh() override { meter.refresh(); }
    QWidget *instrument() override { return &meter; }

    AgcMeterButton meter;
};

struct Instrument
{
    const char *name;
    // Builds a new rig on each call, so the driven and the fresh instrument come from the same
    // recipe.
    std::function<std::unique_ptr<Rig>()> make;
    QSize size;
    QString styleSheet; // a rule the instrument reads at its next rebuild
};

// The order matters: later tests pick entries by index and cast to the matching rig, 0 for
// DialRig, 1 for MeterRig, 2 for AgcRig. The rigs are made by lambdas because this array is set up
// before a QApplication exists, and widgets need one. In the selectors, Qt writes the namespace's
// "::" as "--".
const Instrument Instruments[] = {
    {"dial", [] { return std::unique_ptr<Rig>(new DialRig); }, QSize(300, 280),
     QStringLiteral("Veltrane--Dial { qproperty-faceColor: #102030; qproperty-tickColor: #e0e0a0; }")},
    {"track-error meter", [] { return std::unique_ptr<Rig>(new MeterRig); }, QSize(260, 280),
     QStringLiteral("Veltrane--TrackError { qproperty-borderColor: #806040; qproperty-textColor: #ffd0d0; }")},
    {"AGC meter", [] { return std::unique_ptr<Rig>(new AgcRig); }, QSize(40, 260),
     QStringLiteral("Veltrane--AgcMeterButton { font-style: italic; }")},
};

// Sets the application font while it lives.
class ApplicationFont
{
public:
    // The old font is saved in the initialiser list, before the body replaces it.
    explicit ApplicationFont(const QFont &font) : m_saved(QApplication::font()) { QApplication::setFont(font); }
    ~ApplicationFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

// Starts from the current application font, so only the weight differs.
QFont boldApplicationFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

// Whether two windows show the same, pixel for pixel, once both settled.
testing::AssertionResult sameOnScreen(QWidget &driven, QWidget &fresh)
{
    // Both windows have to settle before their pictures are taken; otherwise an outstanding
    // repaint would count as a difference.
    if (!settlesToFullPaint(driven))
        return testing::AssertionFailure() << "the driven one does not settle to a full paint";
    if (!settlesToFullPaint(fresh))
        return testing::AssertionFailure() << "the fresh one does not settle to a full paint";
    const QImage a = onScreen(driven);
    const QImage b = onScreen(fresh);
    // The loop reads both pictures at the same coordinates, so unequal sizes must stop here.
    if (a.size() != b.size())
        return testing::AssertionFailure() << "sizes differ";
    int differing = 0;
    // Grows to the bounding box of the differing pixels: (10, 20) and (14, 22) give 5 x 3.
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ, within (" << where.x() << ", " << where.y()
                                       << ") " << where.width() << " x " << where.height();
}

// A fresh one in a window like the driven one's, given only the final step.
std::unique_ptr<Rig> freshLike(const Instrument &kind, QWidget &driven, int step)
{
    // The application font needs no copying, as it holds for all widgets. The caller has to keep
    // its ApplicationFont alive while this runs.
    std::unique_ptr<Rig> fresh = kind.make();
    fresh->window.setStyleSheet(driven.styleSheet());
    fresh->window.setPalette(driven.palette());
    fresh->setStep(step);
    // Takes the driven window's present size, which includes any resize since it was first shown.
    fresh->show(driven.size());
    return fresh;
}

} // namespace

// Each kind goes through 25 steps, with one disturbance after another between them. The fresh rig
// sees only step 25, so anything left over from an earlier state shows up as a differing pixel.
TEST(InstrumentLook, DrivenThroughValuesAndEventsLooksAsAFreshOne)
{
    for (const Instrument &kind : Instruments) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Rig> driven = kind.make();
        driven->setStep(0);
        driven->show(kind.size);
        int step = 0;
        // Counts step up before using it, so the first call continues at step 1. Handling events
        // after each tick lets every step be painted separately instead of merging into one
        // repaint.
        auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                driven->setStep(++step);
                driven->refresh();
                QApplication::processEvents();
            }
        };
        frames(5);
        driven->window.resize(kind.size + QSize(37, 23));
        frames(4);
        // Steps 10 to 12 pass while the instrument is hidden; on its return it has to show the
        // values set in the meantime.
        driven->instrument()->hide();
        frames(3);
        driven->instrument()->show();
        frames(3);
        driven->window.setStyleSheet(kind.styleSheet);
        frames(3);
        // Works on a copy of the window's palette, so only the Window colour changes.
        QPalette palette = driven->window.palette();
        palette.setColor(QPalette::Window, QColor(70, 80, 90));
        driven->window.setPalette(palette);
        frames(3);
        // Lives until the end of the loop body, so the fresh rig below is built and compared under
        // the bold font too.
        const ApplicationFont bold(boldApplicationFont());
        frames(4);

        const std::unique_ptr<Rig> fresh = freshLike(kind, driven->window, step);
        EXPECT_TRUE(sameOnScreen(driven->window, fresh->window));
    }
}

TEST(InstrumentLook, ANewApplicationFontRedrawsTheFaces)
{
    for (const Instrument &kind : Instruments) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Rig> driven = kind.make();
        driven->setStep(3);
        // Under a style sheet a widget's own font may stay as it was.
        driven->window.setStyleSheet(kind.styleSheet);
        driven->show(kind.size);
        // No refresh() follows the font change: the instrument has to redraw its face from the
        // events alone.
        const ApplicationFont bold(boldApplicationFont());
        QApplication::processEvents();

        const std::unique_ptr<Rig> fresh = freshLike(kind, driven->window, 3);
        EXPECT_TRUE(sameOnScreen(driven->window, fresh->window));
    }
}

// A paint that reaches only part of a change (another widget's repaint over
// it, an expose) draws the change there alone; the instrument repaints the
// rest on its own, without waiting for its owner's next tick.
TEST(InstrumentLook, APaintOfPartOfAChangeIsFinished)
{
    struct Case
    {
        const char *name;
        // Index into Instruments; it has to fit the rig type that the two functions below cast to.
        int instrument;
        std::function<void(Rig &)> change;
        // Part of where the change shows.
        std::function<QRect(Rig &)> part;
    };
    // A square of 10 x 10 pixels centred on the point, small enough to miss most of a needle.
    auto around = [](const QPointF &at) { return QRect(at.toPoint() - QPoint(5, 5), QSize(10, 10)); };
    // Each change starts from step 0. The AGC level, for example, rises from 50 to 95, and the
    // strip of rows 60 to 69 lies in the upper part of the window's 260 rows.
    const Case cases[] = {
        {"a needle turning", 0, [](Rig &rig) { static_cast<DialRig &>(rig).command.setAngle(95); },
         [&](Rig &rig) { return around(static_cast<DialRig &>(rig).command.outline().boundingRect().center()); }},
        {"the error dot moving", 1, [](Rig &rig) { static_cast<MeterRig &>(rig).meter.setAzError(2.5); },
         [&](Rig &rig) {
             const TrackError &meter = static_cast<MeterRig &>(rig).meter;
             // Centred 3 pixels to the right of the dot's new place, so the square reaches about 2
             // pixels to its left and 7 to its right.
             return around(meter.center() + meter.scaledPosition(meter.azError(), meter.elError()) + QPointF(3, 0));
         }},
        {"the level rising", 2, [](Rig &rig) { static_cast<AgcRig &>(rig).meter.setLevel(95); },
         [](Rig &) { return QRect(0, 60, 40, 10); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Instrument &kind = Instruments[c.instrument];
        std::unique_ptr<Rig> rig = kind.make();
        rig->setStep(0);
        rig->show(kind.size);
        // Without this, a paint still due from showing the window could pass for the change.
        ASSERT_TRUE(settlesToFullPaint(rig->window));
        const QImage before = onScreen(rig->window);
        c.change(*rig);
        // The part is worked out after the change, so it lies at the new position. repaint()
        // paints this area at once, before events are handled.
        rig->instrument()->repaint(c.part(*rig));
        // Makes sure the chosen area really touches the change; otherwise the last check would say
        // nothing about finishing it.
        ASSERT_NE(onScreen(rig->window), before) << "the part shows nothing of the change";
        EXPECT_TRUE(settlesToFullPaint(rig->window));
    }
}

// A read-out hidden by its owner leaves the face, and asks for no repaint
// while hidden.
TEST(InstrumentLook, AHiddenReadoutLeavesTheFace)
{
    // Only the dial and the track-error meter have read-outs in their rigs.
    for (int instrument : {0, 1}) {
        const Instrument &kind = Instruments[instrument];
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Rig> driven = kind.make();
        driven->setStep(2);
        driven->show(kind.size);
        DialReadout *readout = instrument == 0 ? &static_cast<DialRig *>(driven.get())->velocity
                                               : &static_cast<MeterRig *>(driven.get())->az;
        readout->setVisible(false);
        driven->refresh();
        QApplication::processEvents();

        // Built by hand instead of with freshLike(), because the read-out has to be hidden before
        // the window is shown.
        std::unique_ptr<Rig> fresh = kind.make();
        fresh->setStep(2);
        (instrument == 0 ? &static_cast<DialRig *>(fresh.get())->velocity
                         : &static_cast<MeterRig *>(fresh.get())->az)
            ->setVisible(false);
        fresh->show(kind.size);
        EXPECT_TRUE(sameOnScreen(driven->window, fresh->window));

        // Nothing changed since: the owner's ticks repaint nothing.
        int paints = 0;
        class Counter : public QObject
        {
        public:
            explicit Counter(int &count) : m_count(count) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Adds 1 for a paint event and 0 for any other. Returning false passes the event
                // on, so the instrument still paints.
                m_count += event->type() == QEvent::Paint;
                return false;
            }

        private:
            int &m_count;
        } counter(paints);
        // Installed after the comparison, so the paints needed for that are not counted.
        driven->instrument()->installEventFilter(&counter);
        for (int i = 0; i < 3; ++i) {
            driven->refresh();
            QApplication::processEvents();
        }
        EXPECT_EQ(paints, 0);

        // Shown again, it is back on the face.
        readout->setVisible(true);
        driven->refresh();
        QApplication::processEvents();
        // The count was 0 just before, so any paint now comes from showing the read-out again.
        EXPECT_GT(paints, 0);
        // freshLike() leaves the read-outs visible, which is the state expected here.
        const std::unique_ptr<Rig> shown = freshLike(kind, driven->window, 2);
        EXPECT_TRUE(sameOnScreen(driven->window, shown->window));
        driven->instrument()->removeEventFilter(&counter);
    }
}
