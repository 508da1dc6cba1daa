// Renders the connection dialogs and the main window in the standard theme,
// offscreen, against the simulated controller. With VELTRANE_SCREENSHOT_DIR
// set, the pictures are saved there (docs/ keeps copies):
// "server-selection.png", "login.png" and "main-window.png".
#include "uitest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/serverselectiondialog.h"
#include "widgets/serverlistrows.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The window's picture under a plain title bar that shows its title.
QImage framed(QWidget *window)
{
    // One pixel is added at the left, right and bottom, and the bar on top: content of 400 x 300
    // gives an image of 402 x 329 with the content at (1, 28). The fill colour stays visible as
    // bar and border.
    const QPixmap content = window->grab();
    const int bar = 28;
    QImage image(content.width() + 2, content.height() + bar + 1, QImage::Format_ARGB32);
    image.fill(QColor(0x3c, 0x3f, 0x44));
    QPainter painter(&image);
    painter.drawPixmap(1, bar, content);
    painter.setPen(Qt::white);
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    // Leaves 10 pixels free on both sides, so a title in a 402 pixel wide image has 382 and is cut
    // with an ellipsis beyond that.
    const QRect title(10, 0, image.width() - 20, bar);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(window->windowTitle(), Qt::ElideRight, title.width()));
    painter.end();
    return image;
}

// The fatal assertion leaves just this function, so a caller goes on after a null image, with the
// failure recorded.
void keep(const QImage &image, const char *name)
{
    ASSERT_FALSE(image.isNull());
    const QByteArray dir = qgetenv("VELTRANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name))));
    }
}

class Screenshots : public UiTest
{
protected:
    // Runs before a test body creates its windows, so they are built with the theme already in
    // place.
    Screenshots() { qApp->setStyleSheet(standardStyleSheet()); }

    // Reads the theme from the compiled-in resources. If it cannot be opened the result is empty,
    // and the tests run unstyled instead of failing.
    static QString standardStyleSheet()
    {
        QFile file(QStringLiteral(":/themes/standard/standard.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

TEST_F(Screenshots, ServerSelectionWithASavedAndADetectedController)
{
    const auto appData = QSharedPointer<AppData>::create();
    ServerEntry saved(QString(), "127.0.0.1", quint16(sim->fake().port()), "Mast 1 (simulated)", QString());
    // A true result means the entry was refused, hence the negated assertion.
    ASSERT_FALSE(appData->serverModel()->addServer(saved));
    ServerEntry other(QString(), "192.168.10.21", 50051, "Mast 2", QString());
    ASSERT_FALSE(appData->serverModel()->addServer(other));
    // The simulation's own beacon, as the client's receiver would take it.
    const BeaconContent content = sim->beaconContent();
    // The beacon goes straight to the model, so the test does not depend on broadcasts getting
    // through on the network.
    appData->serverModel()->onBeaconReceived(Beacon(QDateTime::currentDateTime(), QHostAddress::LocalHost,
                                                    content.rpcPort, QString::fromStdString(content.name),
                                                    QString::fromStdString(content.hardwareId)));

    ServerSelectionDialog dialog(appData);
    dialog.setExitMode(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("savedList"));
    for (int i = 0; i < list->count(); ++i) {
        // The row is found by the entry's id, so the order in which the list shows the two saved
        // controllers does not matter.
        auto *row = qobject_cast<ServerListItemWidget *>(list->itemWidget(list->item(i)));
        if (row->serverEntry().id() == saved.id())
            QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
    }
    // One beacon must give exactly one detected row.
    EXPECT_EQ(dialog.findChild<QListWidget *>(QStringLiteral("detectedList"))->count(), 1);
    keep(framed(&dialog), "server-selection.png");
}

TEST_F(Screenshots, LoginDialog)
{
    const auto appData = QSharedPointer<AppData>::create();
    const auto auth = QSharedPointer<AuthClientService>::create(appData);
    // The service is registered before the channel connects, so it is in place when the connection
    // comes up.
    appData->serviceManager().toStrongRef()->registerService(auth);
    appData->channel()->connectToHost(address);
    // connectToHost() returns before the connection stands; the dialog is opened once it does.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));

    LoginDialog dialog(appData);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("username")), User);
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("password")), "not-the-password");
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    // The label is read right after the click with no wait, so this relies on the click returning
    // after the login attempt was answered. The wrong password is what puts the error text in the
    // picture.
    ASSERT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("labelError"))->text().isEmpty());
    keep(framed(&dialog), "login.png");
}

TEST_F(Screenshots, MainWindowLoggedIn)
{
    MainWindow window;
    ServerEntry saved(QString(), "127.0.0.1", quint16(sim->fake().port()), "Mast 1 (simulated)", QString());
    // The window brings its own AppData. The entry is added before show(), so the selection dialog
    // that follows already lists it.
    ASSERT_FALSE(window.appData()->serverModel()->addServer(saved));
    window.show();
    ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
    ASSERT_TRUE(selection);
    // The entry added above is expected in the first row. Its label is clicked to select the row
    // before its connect button is used.
    QWidget *row = selection->findChild<QListWidget *>(QStringLiteral("savedList"))->itemWidget(
        selection->findChild<QListWidget *>(QStringLiteral("savedList"))->item(0));
    QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("connectButton")), Qt::LeftButton);
    // The login dialog appears once the connection is made, so it is waited for and not looked up
    // at once.
    LoginDialog *login = waitForWindow<LoginDialog>();
    ASSERT_TRUE(login);
    QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("username")), User);
    QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("password")), Password);
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    // An open status stream shows that the login went through and the window has begun to follow
    // the controller, so the picture is not taken too early.
    ASSERT_TRUE(sim->fake().waitForOpenStreams(path("Status", "GetStatus"), 1));
    keep(framed(&window), "main-window.png");
}
