#include "support/settingssandbox.h"

#include <QSettings>

namespace Veltrane {
namespace Test {

SettingsSandbox::SettingsSandbox()
{
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, m_dir.path());
        QSettings::setPath(format, QSettings::SystemScope, m_dir.path() + QStringLiteral("/system"));
    }
}

SettingsSandbox::~SettingsSandbox()
{
    // Later tests get another sandbox; never fall back to the user's store.
    QSettings().sync();
}

QString SettingsSandbox::settingsFile() const
{
    return QSettings().fileName();
}

} // namespace Test
} // namespace Veltrane
