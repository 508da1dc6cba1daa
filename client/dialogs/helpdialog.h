#pragma once

#include "common.pb.h"

#include <QDialog>
#include <QSharedPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace Veltrane {

class AppData;

// "Help": the maker's contact text, the versions of the client and of the
// controller, and the upload of a firmware image that the operator picked
// (the controller judges whether the user may). Closes when the channel
// disconnects; an upload under way goes on without it.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    HelpDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~HelpDialog() override;

    // "<major>.<minor>.<patch>-<commit>", then " DEVELOPMENT", " ALPHA",
    // " BETA" or " RC" and "-<number>" unless a release.
    static QString versionText(const Version &version);
    // The user manual beside the program.
    static QString userManualPath();
    // What the operator is told of an update of controller whose call ended
    // for reason after the whole image was sent.
    static QString unknownOutcomeText(const QString &controller, const QString &reason);

public slots:
    void openUserManual();

private slots:
    void browseForFirmwareImage();
    void updateFirmware();
    void onFirmwareProgress(int state, QString msg, int percentComplete);
    void onFirmwareFinished();
    void onFirmwareError(int code, QString msg);
    void onFirmwareOutcomeUnknown(QString reason);

private:
    QWidget *contactTab();
    QWidget *versionTab();
    QWidget *firmwareTab();

    QSharedPointer<AppData> m_appData;
    QPushButton *m_close = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_clientVersion = nullptr;
    QLabel *m_serverVersion = nullptr;
    QLineEdit *m_image = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_update = nullptr;
    QProgressBar *m_progress = nullptr;
    QPlainTextEdit *m_status = nullptr;
    QString m_imagePath; // as Browse gave it
};

} // namespace Veltrane
