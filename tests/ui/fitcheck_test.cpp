// The fit check's own cases: a window that fits passes, and a window built
// with one fault at a time is reported with the widget and the text.
#include "fitcheck.h"

#include "widgets/collapsiblebox.h"
#include "widgets/iconfont.h"
#include "widgets/switchbutton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// A dialog holding content, shown and laid out.
std::unique_ptr<QDialog> windowWith(QWidget *content)
{
    // The caller owns the dialog, and the layout makes content its child, so raw pointers a test
    // keeps into content stay valid just as long as the returned pointer lives.
    auto window = std::make_unique<QDialog>();
    // This name is what makes reported paths begin with "QDialog#window"; the path expectations
    // below depend on it.
    window->setObjectName(QStringLiteral("window"));
    window->setWindowTitle(QStringLiteral("Fit"));
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(content);
    window->show();
    // Lets the pending show and layout events run, so that the widgets have their final geometry
    // before a test measures them.
    QCoreApplication::processEvents();
    return window;
}

QTableView *table(const QStringList &headers)
{
    auto *view = new QTableView;
    // The view is made the model's parent because setModel() does not take ownership; the model
    // then goes with the view.
    auto *model = new QStandardItemModel(2, headers.size(), view);
    model->setHorizontalHeaderLabels(headers);
    view->setModel(model);
    return view;
}

// One widget of each kind the check knows, each with room for its text. The faulty cases below
// squeeze or misfit the same kinds one at a time, so a new kind of check needs a sample in both
// places.
QWidget *fittingForm()
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Longitude: 148.9819000 °")));
    auto *wrapped = new QLabel(QStringLiteral("Please ensure that the system date, time, and location are set "
                                              "correctly before you go on."));
    wrapped->setWordWrap(true);
    layout->addWidget(wrapped);
    // A doubled ampersand shows as one "&"; a single one would be taken as a mnemonic marker and
    // not drawn.
    layout->addWidget(new QPushButton(QStringLiteral("Open Date && Time Settings")));
    layout->addWidget(new SwitchButton(QStringLiteral("Auto Rx On"), QStringLiteral("Auto Rx Off")));
    layout->addWidget(new QCheckBox(QStringLiteral("Soft Up Limit")));
    auto *group = new QGroupBox(QStringLiteral("System Date && Time"));
    (new QVBoxLayout(group))->addWidget(new QLabel(QStringLiteral("Date:")));
    layout->addWidget(group);
    auto *tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("Sources"));
    tabs->addTab(new QWidget, QStringLiteral("Source Statistics"));
    layout->addWidget(tabs);
    QTableView *users = table({QStringLiteral("Username"), QStringLiteral("Last Password Change")});
    // Sizes each section to its title; at the default section width a long title such as "Last
    // Password Change" might not fit.
    users->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(users);
    auto *glyph = new QPushButton(IconFont::text(IconFont::Autoprefixer));
    // This glyph needs the brands font: the same glyph with IconFont::font() is one of the faults
    // expected further down.
    glyph->setFont(IconFont::brandsFont(12));
    layout->addWidget(glyph);
    // A glyph among words, from the icon font behind the text font.
    auto *add = new QPushButton(IconFont::text(IconFont::PlusSquare) + QStringLiteral(" Add"));
    add->setFont(IconFont::withGlyphFallback(add->font()));
    layout->addWidget(add);
    return form;
}

} // namespace

TEST(FitCheck, AWindowWhoseTextsFitPasses)
{
    auto window = windowWith(fittingForm());
    // Leaves the form ample room yet passes the screen check too: 720 px and the 30 px title bar
    // make 750, within 768.
    window->resize(640, 720);
    // The resize lays the form out again; its events must run before the texts are measured.
    QCoreApplication::processEvents();
    const FitReport report = checkWindow(window.get(), QStringLiteral("fitting"), window->size());
    EXPECT_TRUE(report.fits()) << report.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(report.elided.isEmpty());
}

TEST(FitCheck, NamesTheWidgetAndTheTextThatDoNotFit)
{
    // Each row builds one fault and gives the full text expected in the report, but just a
    // fragment of the problem, since the sizes in it depend on the fonts in use.
    const struct
    {
        const char *fault;
        // A function rather than a widget, so that each widget is built for its own window and
        // destroyed with it before the next case begins.
        std::function<QWidget *()> build;
        const char *text;
        const char *problem;
    } cases[] = {
        {"clipped fixed-width label",
         [] {
             auto *label = new QLabel(QStringLiteral("-180.0000000 °"));
             label->setObjectName(QStringLiteral("longitude"));
             label->setFixedWidth(40);
             return label;
         },
         "-180.0000000 °", "needs"},
        {"switch whose other text does not fit",
         [] {
             auto *button = new SwitchButton(QStringLiteral("Auto Rx On"), QStringLiteral("Off"));
             button->setObjectName(QStringLiteral("autoRx"));
             // Wide enough for "Off" with 24 px to spare, but not for "Auto Rx On". The button
             // shows "Off" at first, so the fault is found just by measuring the text it is not
             // showing.
             button->setFixedWidth(QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("Off")) + 24);
             return button;
         },
         "Auto Rx On", "its other text needs"},
        {"squeezed push button",
         [] {
             auto *button = new QPushButton(QStringLiteral("Open Location Settings"));
             button->setFixedWidth(50);
             return button;
         },
         "Open Location Settings", "needs"},
        {"squeezed check box",
         [] {
             auto *lamp = new QCheckBox(QStringLiteral("Hard CW Limit"));
             lamp->setFixedWidth(30);
             return lamp;
         },
         "Hard CW Limit", "needs"},
        {"wrapped label too low for its lines",
         [] {
             auto *label = new QLabel(QStringLiteral("This wizard will guide you through True Northing of your "
                                                     "Norvastile Antenna System."));
             label->setWordWrap(true);
             // Both dimensions are fixed, so the layout cannot give the label more height: at 120
             // px wide the sentence needs several lines and there is room for one.
             label->setFixedSize(120, QFontMetrics(label->font()).height());
             return label;
         },
         "This wizard will guide you through True Northing of your Norvastile Antenna System.", "wraps to"},
        {"tab narrower than its text",
         [] {
             auto *tabs = new QTabWidget;
             tabs->setElideMode(Qt::ElideRight);
             // Without scroll buttons the tab bar has to squeeze its tabs into the 80 px, eliding
             // their texts; with them it could keep the tabs at full width and scroll.
             tabs->setUsesScrollButtons(false);
             tabs->addTab(new QWidget, QStringLiteral("Source Statistics"));
             tabs->addTab(new QWidget, QStringLiteral("Tracking"));
             tabs->setFixedWidth(80);
             return tabs;
         },
         "Source Statistics", "tab 0 needs"},
        {"header section narrower than its title",
         [] {
             QTableView *view = table({QStringLiteral("Last Password Change"), QStringLiteral("Role")});
             view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
             // Narrows the first section alone, so the report has to name section 0; "Role" keeps
             // the default width.
             view->horizontalHeader()->resizeSection(0, 40);
             return view;
         },
         "Last Password Change", "section 0 needs"},
        {"group box narrower than its title",
         [] {
             auto *group = new QGroupBox(QStringLiteral("System Location and Altitude"));
             group->setFixedWidth(60);
             return group;
         },
         "System Location and Altitude", "its title needs"},
        {"glyph missing from the matched font",
         [] {
             auto *label = new QLabel(IconFont::text(IconFont::Autoprefixer));
             // The regular icon font has no such glyph. The report gives the code point as the
             // text, because the character itself would not be readable in a message.
             label->setFont(IconFont::font(12));
             return label;
         },
         "U+F41C", "glyph U+F41C is not in \"Font Awesome 5 Free\""},
        {"glyph drawn from a text font",
         [] {
             auto *label = new QLabel(IconFont::text(IconFont::Autoprefixer));
             QFont text(QStringLiteral("DejaVu Sans"));
             text.setPixelSize(12);
             label->setFont(text);
             return label;
         },
         // DejaVu Sans has a letter there; a version without it misses the glyph.
         "U+F41C", "glyph U+F41C is "},
        {"label cut off by a smaller parent",
         [] {
             auto *frame = new QWidget;
             frame->setFixedSize(30, 20);
             auto *label = new QLabel(QStringLiteral("Elevation"), frame);
             // No layout manages this label, so it keeps its full size hint and its text fits its
             // own rectangle. What hides part of it is the 30 x 20 parent, which a check of the
             // label's size alone would miss.
             label->resize(label->sizeHint());
             return frame;
         },
         "Elevation", "cut off by"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        auto window = windowWith(c.build());
        // Checks the texts alone, so the size of the window cannot add a misfit of its own.
        const FitReport report = checkTexts(window.get(), QStringLiteral("faulty"));
        // Has to stop the test here: first() on an empty list is undefined.
        ASSERT_FALSE(report.fits());
        // The built fault must come first in the report; later misfits are not looked at.
        const Misfit &misfit = report.misfits.first();
        EXPECT_EQ(misfit.window, QStringLiteral("faulty"));
        EXPECT_TRUE(misfit.path.startsWith(QStringLiteral("QDialog#window/"))) << misfit.path.toStdString();
        EXPECT_EQ(misfit.text, QString::fromUtf8(c.text)) << misfit.toString().toStdString();
        EXPECT_TRUE(misfit.problem.contains(QString::fromUtf8(c.problem))) << misfit.toString().toStdString();
    }
}

TEST(FitCheck, PathsNameObjectsAndSiblingsOfOneKind)
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *layout = new QVBoxLayout(form);
    auto *group = new QGroupBox(QStringLiteral("Site"));
    layout->addWidget(group);
    auto *rows = new QVBoxLayout(group);
    // An unnamed label ahead of the longitude in the same group box, which is what gives the
    // longitude the index [2].
    rows->addWidget(new QLabel(QStringLiteral("Latitude:")));
    auto *longitude = new QLabel(QStringLiteral("-180.0000000 °"));
    // The single fault in this window: the report must hold exactly one misfit, so the other
    // labels, the title and the switch have to fit.
    longitude->setFixedWidth(20);
    rows->addWidget(longitude);
    auto *gain = new SwitchButton(QStringLiteral("Lo"));
    // A named object appears as "#lo", and with no sibling of the same class and name it gets no
    // index.
    gain->setObjectName(QStringLiteral("lo"));
    rows->addWidget(gain);
    auto window = windowWith(form);

    EXPECT_EQ(objectPath(longitude, window.get()), QStringLiteral("QDialog#window/QWidget#form/QGroupBox/QLabel[2]"));
    EXPECT_EQ(objectPath(gain, window.get()), QStringLiteral("QDialog#window/QWidget#form/QGroupBox/SwitchButton#lo"));
    const FitReport report = checkTexts(window.get(), QStringLiteral("site"));
    ASSERT_EQ(report.misfits.size(), 1);
    EXPECT_TRUE(report.misfits.first().toString().startsWith(
        QStringLiteral("site: QDialog#window/QWidget#form/QGroupBox/QLabel[2] \"-180.0000000 °\": needs")))
        << report.misfits.first().toString().toStdString();
}

TEST(FitCheck, WindowsMustFitTheOperatorsScreenWithATitleBar)
{
    // Never shown: the default size is passed in, and the check needs just the title and the
    // minimum size from the widget.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Settings"));
    // The rows sit on the limits. A height of 738 plus the 30 px title bar is exactly 768 and
    // passes, while 739 makes 769 and fails; a width of 1367 is one pixel over. In the last row
    // the default size fits, but the minimum height of 760 makes 790.
    const struct
    {
        QSize defaultSize;
        QSize minimum;
        int misfits;
        const char *problem;
    } cases[] = {
        {{1366, 738}, {0, 0}, 0, ""},
        {{1367, 600}, {0, 0}, 1, "default size 1367 x 600 with a 30 px title bar exceeds the 1366 x 768 screen"},
        {{800, 739}, {0, 0}, 1, "default size 800 x 739"},
        {{800, 600}, {1300, 760}, 1, "minimum size 1300 x 760"},
    };
    for (const auto &c : cases) {
        // Set for every row, so that no minimum carries over from the row before; {0, 0} means no
        // minimum.
        window.setMinimumSize(c.minimum);
        const QList<Misfit> misfits = checkWindowSize(&window, QStringLiteral("settings"), c.defaultSize);
        ASSERT_EQ(misfits.size(), c.misfits) << c.problem;
        if (c.misfits > 0) {
            EXPECT_EQ(misfits.first().text, QStringLiteral("Settings"));
            EXPECT_TRUE(misfits.first().problem.startsWith(QLatin1String(c.problem)))
                << misfits.first().problem.toStdString();
        }
    }
}

TEST(FitCheck, TheSettingsNavigationsElisionIsListedNotFailed)
{
    auto *navigation = new CollapsibleBoxTreeWidget;
    auto *entries = new CollapsibleListWidget;
    entries->addItem(QStringLiteral("Elevation Hardware Limits and Gear Ratios"));
    navigation->addGroup(QStringLiteral("Hardware Settings of the Controller"), entries);
    // Too narrow for either the group's title or its entry, so both are elided and both must be
    // listed.
    navigation->setFixedWidth(90);
    auto window = windowWith(navigation);

    const FitReport report = checkTexts(window.get(), QStringLiteral("settings"));
    // fits() looks at misfits alone, so texts in the elided list do not make it false.
    EXPECT_TRUE(report.fits()) << report.lines().join(QLatin1Char('\n')).toStdString();
    QStringList elided;
    for (const Misfit &misfit : report.elided)
        elided << misfit.toString();
    // Stops the test on a wrong count, since at(0) and at(1) below need both entries. The group's
    // title is expected ahead of the entry under it.
    ASSERT_EQ(report.elided.size(), 2) << elided.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.elided.at(0).text, QStringLiteral("Hardware Settings of the Controller"));
    EXPECT_TRUE(report.elided.at(0).problem.contains(QStringLiteral("elide in the middle")));
    EXPECT_EQ(report.elided.at(1).text, QStringLiteral("Elevation Hardware Limits and Gear Ratios"));
}

