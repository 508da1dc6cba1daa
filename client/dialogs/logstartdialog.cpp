/*
 * Asks for a log name and description and hands them to the controller. The constructor fills the
 * form from AppSettings; Start runs onStart(), which writes both texts back to the settings, saves
 * them and then calls startLog() with the same strings. A refused call leaves the dialog open for
 * another try, and an accepted one closes it. Cancel closes it with the settings untouched.
 */
#include "dialogs/logstartdialog.h"

#include "dialogs/formguard.h"
#include "rpc/logclientservice.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace Veltrane {

LogStartDialog::LogStartDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__LogStartDialog"));
    setWindowTitle(QStringLiteral("Start Logging"));
    // Goes through m_appData because the appData parameter was moved from in the initialiser list
    // and is null by now.
    const QSharedPointer<AppSettings> settings = m_appData->settings();

    auto *nameLabel = new QLabel(QStringLiteral("Name"), this);
    nameLabel->setProperty("control", QStringLiteral("form"));
    nameLabel->setProperty("align", QStringLiteral("left"));
    m_name = new QLineEdit(settings->logName(), this);
    m_name->setProperty("control", QStringLiteral("form"));
    m_name->setProperty("align", QStringLiteral("right"));
    auto *descriptionLabel = new QLabel(QStringLiteral("Description"), this);
    descriptionLabel->setProperty("control", QStringLiteral("form"));
    descriptionLabel->setProperty("align", QStringLiteral("top"));
    m_description = new QTextEdit(this);
    // Text pasted from elsewhere loses its formatting on the way in, so the editor shows just what
    // toPlainText() returns in onStart().
    m_description->setAcceptRichText(false);
    m_description->setPlainText(settings->logDescription());
    m_description->setProperty("control", QStringLiteral("form"));
    m_description->setProperty("align", QStringLiteral("bottom"));

    auto *start = new QPushButton(QStringLiteral("Start"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    start->setProperty("style", QStringLiteral("primary"));
    cancel->setProperty("style", QStringLiteral("primary"));
    // Made without a parent: addLayout() below hands the row to the grid, which then owns it.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(cancel);

    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
    grid->addWidget(descriptionLabel, 2, 0, 1, 2);
    grid->addWidget(m_description, 3, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0, 1, 2);
    grid->addLayout(buttons, 5, 0, 1, 2);

    connect(start, &QPushButton::clicked, this, &LogStartDialog::onStart);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, start);
    closeWithSession(this, m_appData);
}

LogStartDialog::~LogStartDialog() = default;

void LogStartDialog::onStart()
{
    if (const auto log = m_appData->getService<LogClientService>(LogClientService::serviceId())) {
        const QSharedPointer<AppSettings> settings = m_appData->settings();
        // Read once into locals, so that what is saved and what is sent cannot differ.
        const QString name = m_name->text();
        const QString description = m_description->toPlainText();
        settings->setLogName(name);
        settings->setLogDescription(description);
        // Saving comes before the call, so the operator's texts are kept for the next opening even
        // when the controller refuses to start.
        settings->save();
        // The controller's logging events show whether it started; a refusal
        // is reported and the dialog stays open.
        CommandReport report(m_appData, QStringLiteral("start logging"), this);
        report.add(QStringLiteral("Start -"), log->startLog(name, description));
        if (report.finish())
            return;
    }
    done(QDialog::Accepted);
}

} // namespace Veltrane
