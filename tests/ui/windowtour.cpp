#include "windowtour.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/servermodel.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/serverselectiondialog.h"
#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "widgets/iconfont.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QtTest/QTest>

#include <iostream>

namespace Veltrane {
namespace Test {

namespace {

QString pictureDir()
{
    return qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
}

// Every name visited in this run: pictures must not overwrite each other.
QSet<QString> &visitedNames()
{
    static QSet<QString> names;
    return names;
}

// The texts shortened on purpose, each listed once per run.
QSet<QString> &listedElisions()
{
    static QSet<QString> lines;
    return lines;
}

// The outermost visible tab widget under window, or null.
QTabWidget *tabsOf(QWidget *window)
{
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        bool nested = false;
        for (QWidget *up = tabs->parentWidget(); up && up != window; up = up->parentWidget())
            nested = nested || qobject_cast<QTabWidget *>(up);
        if (!nested)
            return tabs;
    }
    return nullptr;
}

} // namespace

QString slug(const QString &text)
{
    QString result;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            result += c;
        else if (!result.isEmpty() && !result.endsWith(QLatin1Char('-')))
            result += QLatin1Char('-');
    }
    while (result.endsWith(QLatin1Char('-')))
        result.chop(1);
    return result;
}

QImage framed(QWidget *window)
{
    const QImage body = window->grab().toImage();
    if (window->windowType() == Qt::SplashScreen || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return body;
    QImage image(body.width(), body.height() + TitleBarHeight, QImage::Format_ARGB32);
    image.fill(QColor(0x3c, 0x3f, 0x44));
    QPainter painter(&image);
    painter.drawImage(0, TitleBarHeight, body);
    QFont font = QApplication::font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect title(10, 0, qMax(0, body.width() - 20), TitleBarHeight);
    // A window without a title of its own shows the program's name.
    const QString text = window->windowTitle().isEmpty() ? QStringLiteral("Norvastile") : window->windowTitle();
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, title.width()));
    painter.end();
    return image;
}

QAbstractButton *findButton(const QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->text() == text && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

WindowTour::WindowTour(Norvastile::Proto::Auth::UserRole role, const char *userName) : user(userName)
{
    EXPECT_TRUE(IconFont::registerFonts());
    ControllerSimOptions options;
    options.username = user;
    options.password = Password;
    options.role = role;
    // Two more accounts for the administrator's list.
    options.moreUsers = {{"jmoreau", "not-shown-1", Norvastile::Proto::Auth::USER_ROLE_OPERATE},
                         {"night-shift", "not-shown-2", Norvastile::Proto::Auth::USER_ROLE_VIEW}};
    options.channels = 16;
    options.rateHz = 10;
    options.name = "Mast 1";
    sim = std::make_unique<ControllerSim>(options);
    EXPECT_TRUE(sim->start());
}

WindowTour::~WindowTour()
{
    EXPECT_TRUE(settle());
    delete mainWindow.data();
    deleteAllWindows();
    qApp->setStyleSheet(QString());
    sim.reset();
}

MainWindow *WindowTour::startAndLogIn()
{
    mainWindow = new MainWindow;
    const QString address = QString::fromStdString(sim->address());
    ServerEntry entry(QString(), address.section(QLatin1Char(':'), 0, 0),
                      quint16(address.section(QLatin1Char(':'), -1).toUInt()), QStringLiteral("Mast 1"), QString());
    EXPECT_FALSE(mainWindow->appData()->serverModel()->addServer(entry));
    mainWindow->show();

    ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
    if (!selection)
        return nullptr;
    auto *list = selection->findChild<QListWidget *>(QStringLiteral("savedList"));
    QWidget *row = list && list->count() > 0 ? list->itemWidget(list->item(0)) : nullptr;
    if (!row)
        return nullptr;
    QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("connectButton")), Qt::LeftButton);

    LoginDialog *login = waitForWindow<LoginDialog>();
    if (!login)
        return nullptr;
    QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("username")), QString::fromStdString(user));
    QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("password")), QLatin1String(Password));
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    if (!sim->fake().waitForOpenStreams(ClientTest::path("Status", "GetStatus"), 1))
        return nullptr;
    return mainWindow;
}

void WindowTour::settleLayouts()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Last, the layouts that what just came (a clock tick, a status) asked
    // for, and those their new sizes ask for of the windows around them.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void WindowTour::visit(QWidget *window, const QString &name)
{
    const QPointer<QWidget> guard(window);
    ASSERT_TRUE(guard && guard->isVisible()) << name.toStdString();
    settleLayouts();
    ASSERT_TRUE(guard && guard->isVisible()) << name.toStdString() << " closed while visited";
    QTabWidget *tabs = tabsOf(window);
    if (!tabs) {
        visitAsShown(window, name, false);
        return;
    }
    const QPointer<QTabWidget> tabGuard(tabs);
    const int shown = tabs->currentIndex();
    for (int i = 0; tabGuard && guard && i < tabGuard->count(); ++i) {
        if (!tabGuard->isTabVisible(i))
            continue;
        tabGuard->setCurrentIndex(i);
        visitAsShown(window, name + QLatin1Char('-') + slug(tabGuard->tabText(i)));
    }
    if (tabGuard)
        tabGuard->setCurrentIndex(shown);
}

void WindowTour::visitAsShown(QWidget *window, const QString &name, bool settle)
{
    const QPointer<QWidget> guard(window);
    if (settle)
        settleLayouts();
    // A window whose layout asks for more than it has is enlarged, but on a
    // real X server only once the server answers: wait for that answer.
    const bool grown = QTest::qWaitFor(
        [&guard] {
            return !guard || (guard->width() >= guard->minimumWidth() && guard->height() >= guard->minimumHeight());
        },
        5000);
    ASSERT_TRUE(guard && guard->isVisible()) << name.toStdString() << " closed while visited";
    EXPECT_TRUE(grown) << name.toStdString() << " is smaller than its layout's minimum";
    EXPECT_FALSE(visitedNames().contains(name)) << "visited twice: " << name.toStdString();
    visitedNames().insert(name);

    qDebug() << "VISIT" << name << window->size();
    const FitReport report = checkWindow(window, name, window->size());
    EXPECT_TRUE(report.fits()) << report.lines().join(QLatin1Char('\n')).toStdString();
    for (const Misfit &elided : report.elided) {
        const QString line = elided.toString();
        if (!listedElisions().contains(line)) {
            listedElisions().insert(line);
            std::cout << "Elided on purpose: " << line.toStdString() << std::endl;
        }
    }

    const QString dir = pictureDir();
    if (!dir.isEmpty()) {
        EXPECT_TRUE(framed(window).save(QDir(dir).filePath(name + QStringLiteral(".png")))) << name.toStdString();
    }
}

SettingsDialog *WindowTour::visitSettingsPages(MainWindow *window, const QString &prefix,
                                              const std::function<void(int index, QWidget *page)> &onPage)
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("settingsButton"));
    EXPECT_TRUE(button);
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<SettingsDialog> dialog = waitForWindow<SettingsDialog>();
    EXPECT_TRUE(dialog);
    for (int index = SettingsView::PI_ErrorMeter; dialog && index <= SettingsView::PI_Dehydrator; ++index) {
        dialog->setCurrentIndex(static_cast<SettingsView::PanelIndex>(index));
        settleLayouts();
        QWidget *page = dialog->view()->currentPanel();
        EXPECT_TRUE(page) << index;
        if (!page)
            continue;
        visit(dialog, prefix + QLatin1Char('-') + slug(dialog->view()->headerText()));
        if (onPage && dialog)
            onPage(index, page);
    }
    return dialog;
}

} // namespace Test
} // namespace Veltrane
