#pragma once

#include <QSharedPointer>

namespace Veltrane {

class AppData;

// The base every settings page carries beside QWidget: the shared AppData,
// through which a page reaches settings, models and client services.
class ISettingsPanel
{
public:
    explicit ISettingsPanel(QSharedPointer<AppData> appData);
    ~ISettingsPanel();

    ISettingsPanel(const ISettingsPanel &) = delete;
    ISettingsPanel &operator=(const ISettingsPanel &) = delete;

    QSharedPointer<AppData> appData() const { return m_appData; }

protected:
    QSharedPointer<AppData> m_appData;
};

} // namespace Veltrane
