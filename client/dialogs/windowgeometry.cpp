/*
 * Saves and restores a window's geometry through QSettings, under one shared group.
 */
#include "dialogs/windowgeometry.h"

#include <QSettings>
#include <QWidget>

namespace Veltrane {

namespace {
const QString Group = QStringLiteral("Client");
}

bool restoreWindowGeometry(QWidget *window, const QString &key)
{
    QSettings settings;
    settings.beginGroup(Group);
    if (!settings.contains(key))
        return false;
    // Also false when Qt rejects the stored bytes, not just when the key is absent.
    return window->restoreGeometry(settings.value(key).toByteArray());
}

void saveWindowGeometry(const QWidget *window, const QString &key)
{
    QSettings settings;
    settings.beginGroup(Group);
    settings.setValue(key, window->saveGeometry());
}

} // namespace Veltrane
