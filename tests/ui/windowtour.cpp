/*
 * Opens the real windows of the client against a simulated controller and checks each one visited:
 * that it has its minimum size, that its contents fit, and that Enter in a field presses no wrong
 * button. A tour starts the controller in its constructor, logs in through the same dialogs an
 * operator uses, and then passes windows through visit(), which splits a tabbed window into one
 * visit per visible tab. Visits share two lists for the whole process, one of names used and one
 * of shortened texts printed. Events run during a visit and can delete the window, so pointers are
 * guarded and tested again after each such step.
 */
#include "windowtour.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/servermodel.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/serverselectiondialog.h"
#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "widgets/dialogbuttons.h"
#include "widgets/iconfont.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QWizard>
#include <QtTest/QTest>

#include <iostream>

namespace Veltrane {
namespace Test {

namespace {

// Empty when the variable is unset, and then the checks still run but no picture is written.
QString pictureDir()
{
    return qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
}

// Every name visited in this run: pictures must not overwrite each other.
QSet<QString> &visitedNames()
{
    // Static, so that the names outlive a single WindowTour: two tests in the same run that visit
    // a window under one name are caught as well.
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
    // findChildren also returns tab widgets on pages not shown and tab widgets inside others, so
    // both kinds are sorted out here.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        bool nested = false;
        // Climbs from the tab widget towards the window. Another tab widget on the way means this
        // one is an inner one, whose tabs are not walked.
        for (QWidget *up = tabs->parentWidget(); up && up != window; up = up->parentWidget())
            nested = nested || qobject_cast<QTabWidget *>(up);
        if (!nested)
            return tabs;
    }
    return nullptr;
}

// The texts of the button that Enter is to press in a window of each class:
// its own Save, Apply or OK; empty where Enter presses nothing.
const QHash<QString, QStringList> &ownButtonTexts()
{
    // Keyed by the class name with its namespace, as the meta object gives it. An empty list says
    // that no button may be the default; a class with no entry makes the tour fail, so a new
    // window class needs a line here.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("Veltrane::ManualServerDialog"), {QStringLiteral("Save")}},
        {QStringLiteral("Veltrane::LoginDialog"), {QStringLiteral("Login")}},
        {QStringLiteral("Veltrane::ChannelDialog"), {QStringLiteral("Apply")}},
        {QStringLiteral("Veltrane::ReceiverControlDialog"), {QStringLiteral("Apply")}},
        {QStringLiteral("Veltrane::ChangePasswordDialog"), {QStringLiteral("Apply")}},
        {QStringLiteral("Veltrane::ResetPasswordDialog"), {QStringLiteral("Apply")}},
        {QStringLiteral("Veltrane::AddEditUserDialog"), {QStringLiteral("Create"), QStringLiteral("Update")}},
        {QStringLiteral("Veltrane::LogStartDialog"), {QStringLiteral("Start")}},
        {QStringLiteral("Veltrane::LogSettingsDialog"), {QStringLiteral("Apply")}},
        {QStringLiteral("Veltrane::DesignateDialog"), {QStringLiteral("Save")}},
        {QStringLiteral("Veltrane::ReceiverDialog"), {QStringLiteral("Add")}},
        {QStringLiteral("Veltrane::SlaveDialog"), {QStringLiteral("Save")}},
        {QStringLiteral("Veltrane::FrequencyBandDialog"), {QStringLiteral("Save")}},
        {QStringLiteral("Veltrane::NtpAddServerDialog"), {QStringLiteral("Add")}},
        // A message window: Close is its OK.
        {QStringLiteral("Veltrane::ErrorDialog"), {QStringLiteral("Close")}},
        {QStringLiteral("Veltrane::SplashScreen"), {}},
        {QStringLiteral("Veltrane::MainWindow"), {}},
        {QStringLiteral("Veltrane::ControlWindow"), {}},
        {QStringLiteral("Veltrane::ServerSelectionDialog"), {}},
        {QStringLiteral("Veltrane::ConnectingDialog"), {}},
        {QStringLiteral("Veltrane::TimeStatusDialog"), {}},
        {QStringLiteral("Veltrane::StatusDialog"), {}},
        {QStringLiteral("Veltrane::HandwheelTestDialog"), {}},
        {QStringLiteral("Veltrane::JoystickTestDialog"), {}},
        {QStringLiteral("Veltrane::ScopeRecorderDialog"), {}},
        {QStringLiteral("Veltrane::ManageUsersDialog"), {}},
        {QStringLiteral("Veltrane::LogFileDialog"), {}},
        {QStringLiteral("Veltrane::DownloadDialog"), {}},
        {QStringLiteral("Veltrane::HelpDialog"), {}},
        {QStringLiteral("Veltrane::SettingsDialog"), {}},
        {QStringLiteral("QWidget"), {}}, // a bare host of a view
    };
    return table;
}

// The push buttons of window itself (not of the windows it owns).
QList<QPushButton *> pushButtonsOf(const QWidget *window)
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        // Dialogs owned by the window are its children too, and findChildren goes down into them.
        // Comparing window() keeps their buttons out.
        if (button->window() == window)
            buttons << button;
    }
    return buttons;
}

// The button Enter is to press in window; false when its class has no
// entry in the table.
bool ownButton(QWidget *window, QPushButton **own)
{
    *own = nullptr;
    // Message boxes and wizards come before the table because their right button depends on the
    // box or the page, not on the class.
    if (qobject_cast<QMessageBox *>(window)) {
        // The answer the box was given as its default, or the one Qt chose.
        for (QPushButton *button : pushButtonsOf(window)) {
            if (button->isDefault())
                *own = button;
        }
        return true;
    }
    if (auto *wizard = qobject_cast<QWizard *>(window)) {
        // A wizard changes its default button from page to page, so the one that is the default
        // now is taken among those that lead forward.
        for (const QWizard::WizardButton which : {QWizard::NextButton, QWizard::CommitButton, QWizard::FinishButton}) {
            auto *button = qobject_cast<QPushButton *>(wizard->button(which));
            if (button && button->isDefault())
                *own = button;
        }
        return true;
    }
    // The name must match exactly: a subclass with a meta object of its own is not found under the
    // name of its base.
    const auto entry = ownButtonTexts().constFind(QString::fromLatin1(window->metaObject()->className()));
    if (entry == ownButtonTexts().constEnd())
        return false;
    for (QPushButton *button : pushButtonsOf(window)) {
        // The first button with a listed text is taken. If none matches, own stays null while the
        // result is still true, and the caller then accepts no default button at all.
        if (entry->contains(button->text())) {
            *own = button;
            break;
        }
    }
    return true;
}

// A field that Enter may be pressed in. A multi-line text takes Enter as
// its own new line.
bool isEnterField(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    // The line edit inside a spin box or combo box is left out, since the box around it is counted
    // as the field by the last test below.
    if (qobject_cast<const QLineEdit *>(widget))
        return !qobject_cast<const QAbstractSpinBox *>(parent) && !qobject_cast<const QComboBox *>(parent);
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return text->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return text->isReadOnly();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->isCheckable(); // check boxes, radio buttons, switches
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QAbstractSlider *>(widget);
}

QString describe(const QWidget *widget)
{
    // Builds a readable name for failure messages, such as: QPushButton loginButton "Login". The
    // object name is left out when it is empty.
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char(' ') + widget->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text += QStringLiteral(" \"%1\"").arg(button->text());
    return text;
}

// The method of a recorded call: "/Veltrane.Norvastile.Proto.Track.GrpcService/SetFrequency" -> "SetFrequency".
std::string methodName(const std::string &path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
    return path.substr(path.rfind('/') + 1);
}

// What a window shows anyway: reads, and the log-in's token renewal.
bool isRead(const std::string &method)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test: "GetStatus"
    // is a read, "SetFrequency" is not.
    return method.rfind("Get", 0) == 0 || method.rfind("Is", 0) == 0 || method == "RefreshAccessToken";
}

} // namespace

// Makes a part of a file name: "Log Files (2)" becomes "log-files-2". A run of other characters
// gives a single dash, with none at the start or the end. Letters outside ASCII count as
// separators, so a text made up of them gives an empty string.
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

// Draws the window with a plain title bar above it, because grab() takes the widget without the
// frame that the window system adds.
QImage framed(QWidget *window)
{
    const QImage body = window->grab().toImage();
    // These windows have no title bar on the screen either, so they are returned as grabbed.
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
    // Leaves 10 pixels free on both sides: a body 920 wide gives the title 900. qMax keeps the
    // width from going below zero for a body narrower than 20.
    const QRect title(10, 0, qMax(0, body.width() - 20), TitleBarHeight);
    // A window without a title of its own shows the program's name.
    const QString text = window->windowTitle().isEmpty() ? QStringLiteral("Norvastile") : window->windowTitle();
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, title.width()));
    // The painter lives until the end of the function, so it is ended by hand before the image is
    // returned.
    painter.end();
    return image;
}

// Returns the first button an operator could press now, or null. The text must match in full,
// including any & that marks a shortcut.
QAbstractButton *findButton(const QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->text() == text && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void click(QAbstractButton *button)
{
    // Turns the null of a failed findButton() into a test failure. The assertion leaves this
    // function only, so the caller goes on.
    ASSERT_TRUE(button);
    // A radio button takes clicks on its indicator and text only.
    if (qobject_cast<QRadioButton *>(button))
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

QAction *action(const QWidget *root, const char *name)
{
    return named<QAction>(root, name);
}

WindowTour::WindowTour(Norvastile::Proto::Auth::UserRole role, const char *userName,
                       std::optional<ControllerSimOptions::Refusal> refuseReads,
                       const std::function<void(ControllerSimOptions &)> &adjust)
    : user(userName), m_readsRefused(refuseReads.has_value())
{
    // As the program starts.
    EXPECT_TRUE(IconFont::registerFonts());
    DialogButtons::install();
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
    options.refuseReads = std::move(refuseReads);
    // Runs after all the settings above, so a test can overrule any of them, and before the
    // controller is built from them.
    if (adjust)
        adjust(options);
    // Read after adjust, which may have changed it. m_readsRefused, in contrast, comes from the
    // constructor's argument.
    m_awkwardReads = options.awkwardReads;
    sim = std::make_unique<ControllerSim>(options);
    EXPECT_TRUE(sim->start());
}

// The order matters: the client's windows go first, while the controller is still there to answer
// them, and the controller goes last.
WindowTour::~WindowTour()
{
    EXPECT_TRUE(settle());
    // Deletes nothing if startAndLogIn() was not called or the window is already gone, as the
    // pointer is null then.
    delete mainWindow.data();
    deleteAllWindows();
    qApp->setStyleSheet(QString());
    sim.reset();
}

// Returns null as soon as an expected dialog or list row is missing, so callers must test the
// result. The main window stays with the tour, whose destructor deletes it.
MainWindow *WindowTour::startAndLogIn()
{
    mainWindow = new MainWindow;
    const QString address = QString::fromStdString(sim->address());
    // Splits the address at its colons: "host:4000" gives the host "host" and the port 4000.
    ServerEntry entry(QString(), address.section(QLatin1Char(':'), 0, 0),
                      quint16(address.section(QLatin1Char(':'), -1).toUInt()), QStringLiteral("Mast 1"), QString());
    // Added before the window is shown, so that the selection dialog has a saved row to click.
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
    // The log-in counts as done once the controller has an open status stream, not when the button
    // was clicked.
    if (!sim->fake().waitForOpenStreams(ClientTest::path("Status", "GetStatus"), 1))
        return nullptr;
    return mainWindow;
}

void WindowTour::settleLayouts()
{
    // Several rounds, because a layout that is handled can post new requests to the widgets around
    // it.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Last, the layouts that what just came (a clock tick, a status) asked
    // for, and those their new sizes ask for of the windows around them.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Visits the window once, or once for each visible tab with the tab's text added: the name "users"
// and a tab "Time Zone" give "users-time-zone". The tab shown at first is selected again at the
// end.
void WindowTour::visit(QWidget *window, const QString &name)
{
    // Becomes null if the window is deleted while events run; the plain pointer would then point
    // to freed memory.
    const QPointer<QWidget> guard(window);
    ASSERT_TRUE(guard && guard->isVisible()) << name.toStdString();
    settleLayouts();
    ASSERT_TRUE(guard && guard->isVisible()) << name.toStdString() << " closed while visited";
    QTabWidget *tabs = tabsOf(window);
    if (!tabs) {
        // False, because the layouts were settled just above and no tab has changed since.
        visitAsShown(window, name, false);
        return;
    }
    const QPointer<QTabWidget> tabGuard(tabs);
    const int shown = tabs->currentIndex();
    // The guards and the tab count are read again on each pass, since the visit before may have
    // removed tabs or the whole window.
    for (int i = 0; tabGuard && guard && i < tabGuard->count(); ++i) {
        if (!tabGuard->isTabVisible(i))
            continue;
        tabGuard->setCurrentIndex(i);
        visitAsShown(window, name + QLatin1Char('-') + slug(tabGuard->tabText(i)));
    }
    if (tabGuard)
        tabGuard->setCurrentIndex(shown);
}

// The order of the steps counts: size and fit are checked and the picture is taken while the
// window is untouched, and only then are keys sent to it. afterVisit() runs last, and only if the
// window is still open.
void WindowTour::visitAsShown(QWidget *window, const QString &shortName, bool settle)
{
    // The prefix keeps the names of the three kinds of tour apart: "login" and "refused-login" can
    // both be visited in one run. Refused wins if both flags are set.
    const QString name = m_readsRefused   ? QStringLiteral("refused-") + shortName
                         : m_awkwardReads ? QStringLiteral("awkward-") + shortName
                                          : shortName;
    const QPointer<QWidget> guard(window);
    if (settle)
        settleLayouts();
    // A window whose layout asks for more than it has is enlarged, but on a
    // real X server only once the server answers: wait for that answer.
    const bool grown = QTest::qWaitFor(
        [&guard] {
            // A deleted window ends the wait too, and the assertion below then reports it.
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
    // Texts shortened on purpose are printed for a reader to look over; this loop does not fail
    // the test.
    for (const Misfit &elided : report.elided) {
        const QString line = elided.toString();
        if (!listedElisions().contains(line)) {
            listedElisions().insert(line);
            std::cout << "Elided on purpose: " << line.toStdString() << std::endl;
        }
    }

    const QString dir = pictureDir();
    // Tours with refused or awkward reads make the same checks but save no pictures.
    if (!dir.isEmpty() && !m_readsRefused && !m_awkwardReads) {
        EXPECT_TRUE(framed(window).save(QDir(dir).filePath(name + QStringLiteral(".png")))) << name.toStdString();
    }
    checkEnterInFields(window, name);
    if (guard && guard->isVisible())
        afterVisit(window, name);
}

void WindowTour::leave(QWidget *window, const QString &)
{
    // A dialog is rejected, so it ends as cancelled. A null window is let through: the cast gives
    // null and the second test skips the close.
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else if (window)
        window->close();
}

// First checks which button is the default, then presses Return in each usable field. The window
// must stay open, no button but its own may be clicked, and the controller may receive nothing but
// reads.
void WindowTour::checkEnterInFields(QWidget *window, const QString &name)
{
    const std::string where = name.toStdString();
    QPushButton *own = nullptr;
    if (!ownButton(window, &own)) {
        ADD_FAILURE() << where << ": which button Enter presses in a "
                      << window->metaObject()->className() << " is not known to the tour";
        return;
    }
    for (QPushButton *button : pushButtonsOf(window)) {
        // In a dialog, an auto-default button becomes the default while it has the focus, so Enter
        // would press it in place of the window's own button.
        EXPECT_FALSE(button->autoDefault()) << where << ": " << describe(button).toStdString();
        // Checked both ways: the own button must be the default and no other may be. With own
        // null, no button may be the default.
        EXPECT_EQ(button->isDefault(), button == own) << where << ": " << describe(button).toStdString();
    }

    // Collected before any key is sent, and guarded, because a key press may delete fields later
    // in the list.
    QList<QPointer<QWidget>> fields;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() == window && widget->isVisible() && widget->isEnabled()
            && widget->focusPolicy() != Qt::NoFocus && isEnterField(widget))
            fields << widget;
    }
    if (fields.isEmpty())
        return;

    const QPointer<QWidget> guard(window);
    const QPointer<QWidget> focused = window->focusWidget();
    QList<QPointer<QLineEdit>> unselected;
    // Remembers the edits without a selection, so that one left behind by the key presses can be
    // removed at the end.
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        if (!edit->hasSelectedText())
            unselected << edit;
    }
    // The own button is the one Enter may press: held, it keeps the window.
    const QSignalBlocker holdOwn(own);
    // One spy for each button except the own one. The pair keeps the spy even if its button is
    // deleted, so that click is still reported, just without a name.
    std::vector<std::pair<QPointer<QAbstractButton>, std::unique_ptr<QSignalSpy>>> clicks;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->window() == window && button != own)
            clicks.emplace_back(button, std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    }
    // A window that Enter opened over this one by mistake would wait for
    // an answer: it gets one.
    QTimer watchdog;
    // A dialog opened with exec() would keep keyClick from returning, but its nested event loop
    // still runs timers, so this one can end it.
    watchdog.setInterval(2000);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // With no modal window, or with the visited window itself as the modal one, nothing is
        // wrong.
        if (!modal || modal == guard)
            return;
        ADD_FAILURE() << where << ": Enter opened " << describe(modal).toStdString();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    watchdog.start();

    for (const QPointer<QWidget> &field : fields) {
        if (!guard || !field || !field->isVisible() || !field->isEnabled())
            continue;
        const std::string what = where + ": Enter in " + describe(field).toStdString();
        // Marks where the recorded calls stand before the key: with 12 before and 14 after,
        // entries 12 and 13 are checked.
        const size_t before = sim->fake().calls().size();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // Lets slots and events queued by the key press run before their effects are looked at.
        for (int i = 0; i < 2; ++i)
            QCoreApplication::processEvents();

        ASSERT_TRUE(guard && guard->isVisible()) << what << " closed the window";
        for (auto &click : clicks) {
            if (!click.second->isEmpty()) {
                ADD_FAILURE() << what << " pressed "
                              << (click.first ? describe(click.first).toStdString() : std::string("a button"));
                // Emptied, so that a click is blamed on the field that caused it and not on the
                // following ones as well.
                click.second->clear();
            }
        }
        const std::vector<RecordedCall> calls = sim->fake().calls();
        for (size_t i = before; i < calls.size(); ++i) {
            const std::string method = methodName(calls[i].method);
            EXPECT_TRUE(isRead(method)) << what << " called " << method;
        }
    }

    // As the operator left it, for what the tour does next.
    for (const QPointer<QLineEdit> &edit : unselected) {
        if (edit)
            edit->deselect();
    }
    // If nothing had the focus before, or that widget is gone, the focus is taken from the field
    // that got it last.
    if (focused)
        focused->setFocus();
    else if (guard && guard->focusWidget())
        guard->focusWidget()->clearFocus();
}

// Opens the settings from the main window and visits the pages in the order of their index values.
// The dialog is returned still open, for the caller to close, or null if it did not open or has
// gone.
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
    // Relies on the panel indexes being consecutive from the first to the last named here. The
    // loop ends early if the dialog is deleted.
    for (int index = SettingsView::PI_ErrorMeter; dialog && index <= SettingsView::PI_Dehydrator; ++index) {
        dialog->setCurrentIndex(static_cast<SettingsView::PanelIndex>(index));
        settleLayouts();
        QWidget *page = dialog->view()->currentPanel();
        EXPECT_TRUE(page) << index;
        // A missing page is a failure, but the pages after it are still visited.
        if (!page)
            continue;
        // The name comes from the page's header: the prefix "settings" and a header "Error Meter"
        // give "settings-error-meter". Two pages with the same header would fail as visited twice.
        visit(dialog, prefix + QLatin1Char('-') + slug(dialog->view()->headerText()));
        // Called after the visit, so what onPage changes on a page cannot affect that page's
        // checks or picture. An empty function is skipped.
        if (onPage && dialog)
            onPage(index, page);
    }
    return dialog;
}

} // namespace Test
} // namespace Veltrane
