/*
 * Checks the combo box a table cell opens to choose a receiver, against a fake server that streams
 * scripted replies. Each test puts a text in the one-cell model and has the delegate create an
 * editor, which reads the receivers and selects the entry matching that text. Writing back goes
 * the other way: the chosen entry's id, not its text, lands in the cell. Call counts show when the
 * server was asked.
 */
#include "qtprinters.h"

#include "services/receiverclientservice.h"
#include "support/clienttest.h"
#include "widgets/comboboxdelegate.h"

#include "nv-receiver.pb.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Receiver = Veltrane::Norvastile::Proto::Receiver;

namespace {

const std::string receiversPath = ClientTest::path("Receiver", "GetReceivers");

// One streamed message carries one receiver, so a list of three takes three replies.
Receiver::GetReceiversReply receiver(const char *id, const char *ip, const char *name)
{
    Receiver::GetReceiversReply r;
    r.set_id(id);
    r.set_ip(ip);
    r.set_name(name);
    return r;
}

QStringList itemTexts(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

class ReceiverDelegateTest : public ClientTest
{
protected:
    // An editor for a cell that shows text.
    std::unique_ptr<QComboBox> editorFor(ReceiverComboBoxDelegate &delegate, const QString &text)
    {
        model.setData(model.index(0, 0), text);
        QWidget *editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
        // An editor of another type casts to null, which the tests' ASSERT_NE catches. The editor
        // is also a child of the parent widget, but the test's pointer deletes it first, and that
        // takes it off the parent's list.
        return std::unique_ptr<QComboBox>(qobject_cast<QComboBox *>(editor));
    }

    QStandardItemModel model{1, 1};
    QWidget parent;
};

} // namespace

TEST_F(ReceiverDelegateTest, ListsTheControllersReceiversEachTimeAndWritesTheId)
{
    addService<ReceiverClientService>();
    ASSERT_TRUE(connectAndWait());
    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>{
                                   receiver("rx-a", "10.0.0.5", "Rx A"), receiver("rx-b", "10.0.0.6", "Rx B")});
    ReceiverComboBoxDelegate delegate(appData);

    auto editor = editorFor(delegate, QStringLiteral("Rx B (10.0.0.6)"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(itemTexts(*editor), QStringList({"None", "Rx A (10.0.0.5)", "Rx B (10.0.0.6)"}));
    // Entries read "name (ip)" after a leading "None" at 0, so Rx B, second in the stream, is at
    // 2.
    EXPECT_EQ(editor->currentIndex(), 2);
    EXPECT_EQ(fake.callCount(receiversPath), 1);

    editor->setCurrentIndex(1);
    delegate.setModelData(editor.get(), &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(QStringLiteral("rx-a")));
    editor->setCurrentIndex(0);
    delegate.setModelData(editor.get(), &model, model.index(0, 0));
    // "None" writes an empty string, which clears the id written just before.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(QString()));

    // Read again for the next editor: a receiver added meanwhile shows; a
    // cell text of no receiver opens on "None".
    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>{
                                   receiver("rx-a", "10.0.0.5", "Rx A"), receiver("rx-c", "10.0.0.7", "Rx C"),
                                   receiver("rx-b", "10.0.0.6", "Rx B")});
    // The new editor is created before the assignment deletes the old one, so both exist for a
    // moment.
    editor = editorFor(delegate, QStringLiteral("Rx D (10.0.0.8)"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(itemTexts(*editor),
              QStringList({"None", "Rx A (10.0.0.5)", "Rx C (10.0.0.7)", "Rx B (10.0.0.6)"}));
    EXPECT_EQ(editor->currentIndex(), 0);
    // Entries keep the stream's order, unsorted: rx-c came second, so it sits at 2, ahead of rx-b.
    EXPECT_EQ(editor->itemData(2), QVariant(QStringLiteral("rx-c")));
    EXPECT_EQ(fake.callCount(receiversPath), 2);
}

// What arrived, and why the list may lack receivers.
TEST_F(ReceiverDelegateTest, AFailedReadOffersWhatArrivedAndSaysWhy)
{
    addService<ReceiverClientService>();
    ASSERT_TRUE(connectAndWait());
    // The stream delivers one receiver and then ends with an error, so the read fails with part of
    // the list already there.
    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>{receiver("rx-a", "10.0.0.5", "Rx A")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"));
    ReceiverComboBoxDelegate delegate(appData);
    auto editor = editorFor(delegate, QStringLiteral("Rx A (10.0.0.5)"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(itemTexts(*editor), QStringList({"None", "Rx A (10.0.0.5)"}));
    EXPECT_EQ(editor->currentIndex(), 1);
    EXPECT_EQ(editor->toolTip(), QStringLiteral("Could not be read: link lost"));

    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>{receiver("rx-a", "10.0.0.5", "Rx A")});
    editor = editorFor(delegate, QStringLiteral("Rx A (10.0.0.5)"));
    ASSERT_NE(editor, nullptr);
    // The earlier failure's tooltip does not carry over to an editor whose own read succeeded.
    EXPECT_EQ(editor->toolTip(), QString());
}

TEST_F(ReceiverDelegateTest, WithoutTheReceiverServiceOnlyNone)
{
    // No service was added and no connection made, so the editor must come up without a call to
    // the server.
    ReceiverComboBoxDelegate delegate(appData);
    auto editor = editorFor(delegate, QStringLiteral("Rx A (10.0.0.5)"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(itemTexts(*editor), QStringList({"None"}));
    EXPECT_EQ(editor->itemData(0), QVariant(QString()));
    EXPECT_EQ(fake.callCount(receiversPath), 0);

    // Braces, because parentheses here would declare a function. The delegate has to cope with a
    // null AppData and still offer "None".
    ReceiverComboBoxDelegate withoutAppData{QSharedPointer<AppData>()};
    editor = editorFor(withoutAppData, QString());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), 1);
}
