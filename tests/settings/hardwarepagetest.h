#pragma once

// What the hardware page tests share: a logged-in client with the page's
// service, scripting the fake's answers and typing into editors.

#include "settingstest.h"
#include "support/clientsession.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Veltrane {
namespace Test {

class HardwarePageTest : public ClientTest
{
protected:
    HardwarePageTest() { auth = addService<AuthClientService>(); }

    // Connects on first use (so that services added before get their
    // stubs), logs in with role, then builds and shows the page (the role
    // gate reads the token at construction, the load runs on show).
    template <class Page, class... Args>
    std::unique_ptr<Page> showAs(Norvastile::Proto::Auth::UserRole role, Args... args)
    {
        if (!appData->channel()->isConnected()) {
            EXPECT_TRUE(connectAndWait());
        }
        EXPECT_TRUE(loginAs(fake, *auth, role));
        auto page = std::make_unique<Page>(appData, args...);
        page->show();
        return page;
    }

    void answer(const char *service, const char *method, const google::protobuf::MessageLite &reply)
    {
        fake.reply(path(service, method), reply);
    }
    void answerStatus(const char *service, const char *method, StatusCode code = Success,
                      const std::string &text = std::string())
    {
        fake.reply(path(service, method), statusReply(code, text));
    }
    int count(const char *service, const char *method) const
    {
        return fake.callCount(path(service, method));
    }
    template <class T>
    std::vector<T> sent(const char *service, const char *method) const
    {
        return fake.requests<T>(path(service, method));
    }
    // The methods of service called after the first `from` calls, in order
    // ("SetName", ...).
    std::vector<std::string> methods(const std::string &service, size_t from = 0) const
    {
        const std::string prefix = "/Veltrane.Norvastile.Proto." + service + ".GrpcService/";
        std::vector<std::string> names;
        const std::vector<RecordedCall> calls = fake.calls();
        for (size_t i = from; i < calls.size(); ++i) {
            const RecordedCall &call = calls[i];
            if (call.method.rfind(prefix, 0) == 0)
                names.push_back(call.method.substr(prefix.size()));
        }
        return names;
    }
    size_t callMark() const { return fake.calls().size(); }

    // Types text into a spin box as an operator does and ends with Enter.
    static void typeInto(QAbstractSpinBox *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    QSharedPointer<AuthClientService> auth;
};

} // namespace Test
} // namespace Veltrane
