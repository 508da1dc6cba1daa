#pragma once

#include "widgets/formstate.h"

#include "nv-slave.pb.h"

#include <QDialog>
#include <QSharedPointer>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace Veltrane {

class AppData;

// Adds a slave source to the controller or edits one: name, provider and
// description, and the provider's own settings (for "Standard Ethernet" the
// source address and mask, the destination port and the timeout).
class SlaveDialog : public QDialog
{
    Q_OBJECT

public:
    using Source = Norvastile::Proto::Slave::Source;

    static QString ethernetProviderId() { return QStringLiteral("{57DDF70D-291B-4112-9D52-2CEB1E3C3EF4}"); }

    explicit SlaveDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    SlaveDialog(QSharedPointer<AppData> appData, Source source, QWidget *parent = nullptr);
    ~SlaveDialog() override;

public slots:
    // Sends the record and closes once the controller took it; refused (and
    // reported), or without the Slave service, it stays open as typed.
    void accept() override;
    // One provider: nothing to switch.
    void updateControls();

private:
    void setupUi();

    QSharedPointer<AppData> m_appData;
    FormState m_state;
    bool m_edit = false;
    Source m_source;
    QLineEdit *m_name = nullptr;
    QComboBox *m_provider = nullptr;
    QLineEdit *m_description = nullptr;
    QStackedWidget *m_providerPages = nullptr;
    QLineEdit *m_sourceIp = nullptr;
    QLineEdit *m_sourceMask = nullptr;
    QSpinBox *m_port = nullptr;
    QSpinBox *m_timeout = nullptr;
};

} // namespace Veltrane
