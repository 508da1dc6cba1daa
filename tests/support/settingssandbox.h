#pragma once

#include <QString>
#include <QTemporaryDir>

namespace Veltrane {
namespace Test {

// Points the platform settings store at a fresh, empty folder for the
// lifetime of the object, so a test never sees or changes the user's settings.
class SettingsSandbox
{
public:
    SettingsSandbox();
    ~SettingsSandbox();

    QString path() const { return m_dir.path(); }

    // The file that QSettings() uses for the current organization and application.
    QString settingsFile() const;

private:
    QTemporaryDir m_dir;
};

} // namespace Test
} // namespace Veltrane
