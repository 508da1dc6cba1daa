#pragma once

// What the dialog tests share: a client connected to the fake controller
// with the services a dialog looks up, replies scripted from protobuf text,
// the calls of one service as readable lines, and a closer for the modal
// windows a dialog runs.

#include "rpc/clientchannel.h"
#include "support/clienttest.h"
#include "widgets/formstate.h"

#include "common.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Veltrane {
namespace Test {

inline const google::protobuf::MethodDescriptor *methodOf(const std::string &service,
                                                         const std::string &method)
{
    const auto *descriptor = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(
        "Veltrane.Norvastile.Proto." + service + ".GrpcService");
    EXPECT_NE(descriptor, nullptr) << service;
    const auto *found = descriptor ? descriptor->FindMethodByName(method) : nullptr;
    EXPECT_NE(found, nullptr) << service << "." << method;
    return found;
}

inline std::unique_ptr<google::protobuf::Message> messageOf(const google::protobuf::Descriptor *type,
                                                            const std::string &text = {})
{
    std::unique_ptr<google::protobuf::Message> message(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, message.get()))
        << type->name() << ": " << text;
    return message;
}

// The Save of dialog while box holds a number the controller did not give:
// box shows none, is open to typing and says why; Save is disabled, naming
// field. Null, and a failure, without a Save.
inline QPushButton *saveWaitingFor(QWidget *dialog, QAbstractSpinBox *box, const QString &field)
{
    EXPECT_EQ(box->text(), FormState::dash());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->toolTip(), FormState::unknownToolTip());
    QPushButton *save = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Save"))
            save = button;
    }
    EXPECT_NE(save, nullptr);
    if (save) {
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(save->toolTip(),
                  QStringLiteral("No value for %1 (not given by the controller): type one first.").arg(field));
    }
    return save;
}

// A request or reply in one line of protobuf text.
inline QString oneLine(const google::protobuf::Message &message)
{
    return QString::fromStdString(message.ShortDebugString());
}

class DialogTest : public ClientTest
{
protected:
    // Scripts service.method to answer with a reply of its type, in text.
    void script(const std::string &service, const std::string &method, const std::string &text = {})
    {
        const auto *rpc = methodOf(service, method);
        if (rpc)
            fake.reply(path(service.c_str(), method.c_str()), *messageOf(rpc->output_type(), text));
    }

    // A StatusReply answer: code and description.
    void scriptStatus(const std::string &service, const std::string &method, StatusCode code,
                      const std::string &description = {})
    {
        StatusReply reply;
        reply.set_code(code);
        reply.set_description(description);
        fake.reply(path(service.c_str(), method.c_str()), reply);
    }

    // The calls of service since the last reset, event streams left out, as
    // "Method request-text" lines in the order they came.
    QStringList callLines(const std::string &service) const
    {
        const std::string prefix = "/Veltrane.Norvastile.Proto." + service + ".GrpcService/";
        QStringList lines;
        for (const RecordedCall &call : fake.calls()) {
            if (call.method.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string method = call.method.substr(prefix.size());
            if (method == "GetEvents")
                continue;
            const auto *rpc = methodOf(service, method);
            QString line = QString::fromStdString(method);
            if (rpc && !call.requests.empty()) {
                auto request = messageOf(rpc->input_type());
                request->ParseFromString(call.requests.front());
                const QString text = oneLine(*request);
                if (!text.isEmpty())
                    line += QLatin1Char(' ') + text;
            }
            lines << line;
        }
        return lines;
    }

    // Only the lines whose method starts with "Set" or "Save" (or any given
    // prefixes).
    QStringList writeLines(const std::string &service,
                           const QStringList &prefixes = {QStringLiteral("Set"), QStringLiteral("Save")}) const
    {
        QStringList lines;
        for (const QString &line : callLines(service))
            for (const QString &prefix : prefixes)
                if (line.startsWith(prefix)) {
                    lines << line;
                    break;
                }
        return lines;
    }
};

// One modal window a ModalCloser met: its class, title and texts.
struct MetModal
{
    QString className;
    QString title;
    QStringList labels; // texts of its labels, in child order
};

// While it lives, closes every modal window that becomes active (error
// windows run by exec, message boxes) after noting what it showed; an
// optional action runs first, while the window is up.
class ModalCloser : public QObject
{
public:
    explicit ModalCloser(std::function<void(QWidget *)> whileOpen = {})
        : m_whileOpen(std::move(whileOpen))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalCloser::poll);
        m_timer.start(10);
    }

    const QList<MetModal> &met() const { return m_met; }
    // The labels of every window met, joined, one window per entry.
    QStringList texts() const
    {
        QStringList texts;
        for (const MetModal &m : m_met)
            texts << m.labels.join(QLatin1Char('|'));
        return texts;
    }
    void clear() { m_met.clear(); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_closing.contains(modal))
            return;
        MetModal met;
        met.className = QString::fromLatin1(modal->metaObject()->className());
        met.title = modal->windowTitle();
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                met.labels << label->text();
        m_met << met;
        m_closing << modal;
        // The action may run the event loop, in which the window may go.
        const QPointer<QWidget> open = modal;
        if (m_whileOpen)
            m_whileOpen(modal);
        if (!open)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    std::function<void(QWidget *)> m_whileOpen;
    QTimer m_timer;
    QList<MetModal> m_met;
    QList<QPointer<QWidget>> m_closing;
};

} // namespace Test
} // namespace Veltrane
