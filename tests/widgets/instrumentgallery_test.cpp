// Renders the instruments, lists, gain widgets and plot in the standard
// theme, offscreen, the gain widgets against the simulated controller.
#include "theme.h"

#include "controllersim.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "support/clienttest.h"
#include "widgets/agcmeterbutton.h"
#include "widgets/collapsiblebox.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/gainwidget.h"
#include "widgets/iconfont.h"
#include "widgets/joystickwidget.h"
#include "widgets/scrollplot.h"
#include "widgets/trackerror.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

// The same pair goes into the simulator's options and into login(), so both sides of the test
// agree on it.
const char User[] = "operator";
const char Password[] = "gallery-only";

// Returns the group without a parent; the caller has to put it into a layout, which then owns it
// together with the content.
QGroupBox *box(const QString &title, QWidget *content)
{
    auto *group = new QGroupBox(title);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

// Instruments sit on the panels' dark background.
QWidget *darkPanel(QWidget *content, const QSize &size)
{
    auto *panel = new QWidget;
    // The name ties the style rule to this panel alone, so the dark background is not set on the
    // instrument inside it.
    panel->setObjectName(QStringLiteral("darkPanel"));
    panel->setStyleSheet(QStringLiteral("#darkPanel { background: #303030; }"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    // The size includes the margins: at 300 x 300 the instrument gets 292 x 292.
    panel->setFixedSize(size);
    return panel;
}

// The needles and read-outs get owner as their parent, not the dial, so owner has to outlive the
// dial that refers to them.
Dial *azimuthDial(QObject *owner)
{
    auto *dial = new Dial;
    dial->setLabel(QStringLiteral("Azimuth"));
    dial->setSubLabel(QStringLiteral("Manual"));
    dial->setHasLimitIndicators(true);
    dial->setLimitsEnabled(true);
    dial->setMinLimit(-170);
    dial->setMaxLimit(170);
    // The flag is set by hand and does not follow from the angles: all three needles, at 137.25,
    // 140 and 152.5, lie inside the limits of -170 to 170.
    dial->setSwMaxLimit(true);
    struct Needle
    {
        const char *name;
        QColor color;
        double angle;
    };
    for (const Needle &n : {Needle{"Actual", QColor(0, 200, 255), 137.25},
                            Needle{"Command", QColor(255, 160, 0), 140.0},
                            Needle{"Slave", QColor(200, 0, 255), 152.5}}) {
        auto *needle = new DialNeedle(owner);
        needle->setName(QString::fromLatin1(n.name));
        needle->setColor(n.color);
        needle->setAngle(n.angle);
        dial->addNeedle(needle);
    }
    auto *velocity = new DialReadout(Qt::AlignLeft | Qt::AlignBottom, owner);
    velocity->setLabel(QStringLiteral("Velocity"));
    velocity->setValue(QStringLiteral("1.25"));
    velocity->setLabelColor(Qt::white);
    velocity->setValueColor(QColor(0, 200, 255));
    dial->addReadout(velocity);
    auto *slave = new DialReadout(Qt::AlignRight | Qt::AlignBottom, owner);
    slave->setLabel(QStringLiteral("Slave"));
    // Typed to match the Slave needle's 152.5; nothing here links the two, so change both
    // together.
    slave->setValue(QStringLiteral("152.50"));
    slave->setLabelColor(QColor(200, 0, 255));
    slave->setValueColor(QColor(200, 0, 255));
    dial->addReadout(slave);
    return dial;
}

// The ranges nest: the display spans a full turn from -90 to 270, the scale runs from -30 to 210,
// and the limits of -5 and 185 lie within that. As with the azimuth dial, owner has to outlive the
// result.
Dial *elevationDial(QObject *owner)
{
    auto *dial = new Dial;
    dial->setLabel(QStringLiteral("Elevation"));
    dial->setSubLabel(QStringLiteral("Track"));
    dial->setHasLimitIndicators(true);
    dial->setDisplayStartAngle(-90);
    dial->setDisplayStopAngle(270);
    dial->setOffset(-90);
    dial->setStartAngle(-30);
    dial->setStopAngle(210);
    dial->setLimitsEnabled(true);
    dial->setMinLimit(-5);
    dial->setMaxLimit(185);
    dial->setMpcEnable(true);
    // 8 lies between the lower limit of -5 and the needles at 35.5 and 36, clear of both.
    dial->setMpcAngle(8);
    auto *actual = new DialNeedle(owner);
    actual->setName(QStringLiteral("Actual"));
    actual->setColor(QColor(0, 200, 255));
    actual->setAngle(35.5);
    dial->addNeedle(actual);
    auto *command = new DialNeedle(owner);
    command->setName(QStringLiteral("Command"));
    command->setColor(QColor(255, 160, 0));
    command->setAngle(36.0);
    dial->addNeedle(command);
    return dial;
}

// Paints the meter 101 times before returning it, because its trail grows by painting. History,
// active state and size are therefore set ahead of the loop.
TrackError *trackErrorMeter(QObject *owner)
{
    auto *meter = new TrackError;
    meter->setBeamwidth(6);
    meter->setShowHistory(true);
    meter->setShow45DegreeAxis(true);
    meter->setActive(true);
    auto *azimuth = new DialReadout(Qt::AlignRight | Qt::AlignBottom, owner);
    azimuth->setLabel(QStringLiteral("Azimuth"));
    azimuth->setLabelColor(Qt::white);
    azimuth->setValueColor(Qt::white);
    meter->addReadout(azimuth);
    auto *elevation = new DialReadout(Qt::AlignLeft | Qt::AlignBottom, owner);
    elevation->setLabel(QStringLiteral("Elevation"));
    elevation->setLabelColor(Qt::white);
    elevation->setValueColor(Qt::white);
    meter->addReadout(elevation);
    // No layout manages the meter yet, so the paints below need an explicit size; the panel's
    // layout resizes it later.
    meter->resize(260, 260);
    // A spiral into the beam: one trail point per paint.
    for (int i = 0; i <= 100; ++i) {
        // The radius shrinks from 3.2, just over half the beamwidth of 6, to about 0.29 at i =
        // 100. Dividing by 110 instead of 100 keeps it from reaching zero. The angle ends at 19
        // rad, about three turns.
        const double r = 3.2 * (1.0 - i / 110.0);
        const double a = i * 0.19;
        meter->setAzError(r * std::cos(a));
        meter->setElError(r * std::sin(a));
        // grab() renders at once, even though the meter is not shown. Setting the errors alone
        // would leave no trail point for the values in between.
        meter->grab();
    }
    // Filled in after the loop, so the texts belong to the last point of the spiral: 0.29 for
    // azimuth and 0.04 for elevation.
    azimuth->setValue(QString::number(meter->azError(), 'f', 2));
    elevation->setValue(QString::number(meter->elError(), 'f', 2));
    return meter;
}

// One row of meters, each a different mix of states. The row is the parent of the meters, so
// nothing else has to free them.
QWidget *agcMeters()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(4);
    struct Meter
    {
        // The table below fills these fields by position. Swapping two of the bools would still
        // compile and would silently change what the meters show.
        const char *name;
        bool acquire, saturated, hysteresis, above;
        double level;
        bool checked, receiver;
    };
    // Saturation appears with a receiver in the first row and without one in the last. Only
    // "Acquired" is checked. No maximum is set, so the levels from 60 to 196 are drawn on the
    // meter's default scale.
    const Meter meters[] = {
        {"Saturated", true, true, false, true, 196, false, true},
        {"Hysteresis", true, false, true, true, 120, false, true},
        {"Acquired", true, false, false, true, 150, true, true},
        {"Below", true, false, false, false, 60, false, true},
        {"No acquire", false, false, false, false, 90, false, false},
        {"Sat. (off)", true, true, false, true, 180, false, false},
    };
    for (const Meter &m : meters) {
        auto *meter = new AgcMeterButton(row);
        meter->setName(QString::fromLatin1(m.name));
        meter->setAcquireEnabled(m.acquire);
        meter->setSaturated(m.saturated);
        meter->setInHysteresis(m.hysteresis);
        meter->setAboveThreshold(m.above);
        meter->setLevel(m.level);
        meter->setReceiverConnected(m.receiver);
        meter->setChecked(m.checked);
        meter->setFixedSize(28, 220);
        layout->addWidget(meter);
    }
    return row;
}

QWidget *collapsibleList()
{
    auto *tree = new CollapsibleBoxTreeWidget;
    // The first string of a group is its title and the others are its entries, which is why the
    // inner loop starts at 1.
    const QStringList groups[] = {{"Client", "General", "Dial", "Joystick", "Hand Wheels"},
                                  {"Mission", "Axis", "Receiver", "Track"},
                                  {"Hardware", "Axis", "Stow", "Network"}};
    for (const QStringList &group : groups) {
        auto *list = new CollapsibleListWidget;
        for (int i = 1; i < group.size(); ++i)
            list->addItem(group.at(i));
        tree->addGroup(group.first(), list);
    }
    // Index 1 is "Mission". This has to follow the loop, since the item exists only once its group
    // has been added.
    tree->topLevelItem(1)->setExpanded(false);
    tree->setFixedSize(220, 320);
    return tree;
}

ScrollPlot *plot()
{
    auto *plot = new ScrollPlot(QStringLiteral("Track Error"), QStringLiteral("Error [°]"));
    plot->addGraph(QStringLiteral("Azimuth"), QColor(0, 114, 189));
    plot->addGraph(QStringLiteral("Elevation"), QColor(217, 83, 25));
    // A fixed time instead of the clock gives the same samples on each run.
    const double now = 1765000000.0;
    for (int i = 0; i <= 400; ++i) {
        // 401 samples, 0.1 s apart, run from now - 40 at i = 0 to now at i = 400.
        const double t = now - 40 + i * 0.1;
        // The last argument is the graph's index in the order of the addGraph() calls: 0 is
        // Azimuth, 1 is Elevation.
        plot->newData(t, 0.3 * std::sin(i * 0.08) + 0.05 * std::sin(i * 0.9), 0);
        plot->newData(t, 0.2 * std::cos(i * 0.05) - 0.1, 1);
    }
    plot->setFixedSize(690, 300);
    plot->plot();
    plot->plot(); // the value axis follows the window of the first
    return plot;
}

} // namespace

TEST(InstrumentGallery, RendersAgainstTheSimulatedController)
{
    // Comes before any widget is built, so that the icon fonts are there when one asks for them.
    ASSERT_TRUE(IconFont::registerFonts());
    SettingsSandbox settings;
    CaDirectory ca;
    ControllerSimOptions options;
    options.username = User;
    options.password = Password;
    options.rateHz = 0;
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());
    auto appData = QSharedPointer<AppData>::create();
    auto auth = QSharedPointer<AuthClientService>::create(appData);
    auto system = QSharedPointer<SystemClientService>::create(appData);
    // serviceManager() gives a weak pointer; the strong one made here lasts for this statement
    // only, while appData keeps the manager alive.
    appData->serviceManager().toStrongRef()->registerService(auth);
    appData->serviceManager().toStrongRef()->registerService(system);
    appData->channel()->connectToHost(QString::fromStdString(sim.address()));
    // Connecting finishes later, from the event loop, and the login below needs the connection.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    // These calls return something that converts to true on failure, hence ASSERT_FALSE. The login
    // comes first, then the token, then the outputs.
    ASSERT_FALSE(static_cast<bool>(auth->login(QString::fromLatin1(User), QString::fromLatin1(Password))));
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
    // The C amplifier at low gain, the L/S one at high gain.
    ASSERT_FALSE(static_cast<bool>(system->setDiscreteOutput(System::DO_LnaCBypass, true)));
    // Only outputs of the C amplifier are written. The "Hi" expected of the L/S widget rests on
    // the state the simulator starts with.
    ASSERT_FALSE(static_cast<bool>(system->setDiscreteOutput(System::DO_LnaCLoGain, true)));

    // Declared before the page, so it is destroyed after it, also when an ASSERT leaves the test
    // early.
    QObject owner; // needles and read-outs
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("gallery"));
    page->setStyleSheet(standardStyleSheet() + QStringLiteral("#gallery { background: white; }"));
    auto *grid = new QGridLayout(page.get());
    grid->setSpacing(12);

    grid->addWidget(box(QStringLiteral("Dial: azimuth, limits -170 to 170"),
                        darkPanel(azimuthDial(&owner), QSize(300, 300))),
                    0, 0);
    grid->addWidget(box(QStringLiteral("Dial: elevation, limits and multipath clip"),
                        darkPanel(elevationDial(&owner), QSize(300, 300))),
                    0, 1);
    grid->addWidget(box(QStringLiteral("Track error with trail"),
                        darkPanel(trackErrorMeter(&owner), QSize(300, 300))),
                    0, 2);

    auto *joystick = new JoystickWidget;
    joystick->setDeadzone(10);
    // Raw deflections with a full scale of 32768: 14000 puts the dot about 43 % to the right,
    // -9000 about 27 % upwards.
    joystick->updatePosition(Az, 14000);
    joystick->updatePosition(El, -9000);
    grid->addWidget(box(QStringLiteral("AGC meters"), agcMeters()), 1, 0);
    grid->addWidget(box(QStringLiteral("Joystick"), joystick), 1, 1);
    grid->addWidget(box(QStringLiteral("Collapsible list"), collapsibleList()), 1, 2);

    auto *gains = new QWidget;
    auto *gainLayout = new QVBoxLayout(gains);
    // The second argument selects the amplifier: 0 is L/S, 1 is C. Both widgets are built after
    // the outputs were set.
    auto *ls = new GainWidget(appData, 0);
    auto *c = new GainWidget(appData, 1);
    gainLayout->addWidget(ls);
    gainLayout->addWidget(c);
    gainLayout->addStretch(1);
    grid->addWidget(box(QStringLiteral("Gain (L/S high, C low)"), gains), 2, 0);
    grid->addWidget(box(QStringLiteral("Scrolling plot"), plot()), 2, 1, 1, 2);

    page->adjustSize();
    page->show();
    QApplication::processEvents();
    // The picture is only required to exist; what the page shows is checked through the two gain
    // widgets below.
    const QImage image = page->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Gives the text of the first checked button, or an empty string if none is checked, which
    // then fails the comparison.
    auto shown = [](GainWidget *gain) {
        for (QAbstractButton *button : gain->findChildren<QAbstractButton *>()) {
            if (button->isChecked())
                return button->text();
        }
        return QString();
    };
    EXPECT_EQ(shown(ls), QStringLiteral("Hi"));
    EXPECT_EQ(shown(c), QStringLiteral("Lo"));
    // The gain widgets hold on to appData's services, so the page goes before the shutdown.
    page.reset();
    appData->shutdown();
}
