#pragma once

#include "rpc/clientchannel.h"
#include "support/clienttest.h"
#include "support/logcapture.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QModelIndex>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace Veltrane {
namespace Test {

// Qt's model tester watching a model for as long as it lives; whatever it
// finds wrong fails the test when the tester goes.
class ModelTester
{
public:
    explicit ModelTester(QAbstractItemModel *model)
        : m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }

    ~ModelTester()
    {
        for (const QString &message : m_log.messages()) {
            if (message.contains(QLatin1String("FAIL")))
                ADD_FAILURE() << "model tester: " << message.toStdString();
        }
    }

    ModelTester(const ModelTester &) = delete;
    ModelTester &operator=(const ModelTester &) = delete;

private:
    LogCapture m_log; // first, so that it hears the tester's first checks
    QAbstractItemModelTester m_tester;
};

// A model that also hands out indexes outside its rows and columns, as no
// view would, to see what it answers for them.
template <class Model>
class Probe : public Model
{
public:
    using Model::Model;
    QModelIndex cell(int row, int column) const { return this->createIndex(row, column); }
};

// The row and column notices of a model, as "removed 0-2", "inserted 0-1",
// "changed 3:0-3:4" (roles are checked to be empty).
class ModelNotices
{
public:
    explicit ModelNotices(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             m_lines << QStringLiteral("removed %1-%2").arg(first).arg(last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             m_lines << QStringLiteral("inserted %1-%2").arg(first).arg(last);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to,
                                const QVector<int> &roles) {
                             m_lines << QStringLiteral("changed %1:%2-%3:%4%5")
                                            .arg(from.row())
                                            .arg(from.column())
                                            .arg(to.row())
                                            .arg(to.column())
                                            .arg(roles.isEmpty() ? QString()
                                                                 : QStringLiteral(" roles"));
                         });
    }

    QStringList take()
    {
        QStringList lines = m_lines;
        m_lines.clear();
        return lines;
    }

private:
    QObject m_context;
    QStringList m_lines;
};

// The display texts of every row, the cells joined by separator.
inline QStringList rowTexts(const QAbstractItemModel *model, QChar separator)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->data(model->index(row, column)).toString();
        rows << cells.join(separator);
    }
    return rows;
}

// A client service of type Service registered with the real AppData, whose
// models are the ones under test, and a fake controller to load from.
template <class Service>
class ModelTest : public ClientTest
{
protected:
    ModelTest()
    {
        service = addService<Service>();
        connectToFake();
    }

    ~ModelTest() override { appData->channel()->stopAsyncStreams(); }

    // Serves path as an open event stream and starts the client's streams,
    // which has the models connect and load.
    bool startStreams(const std::string &eventsPath)
    {
        fake.eventStream(eventsPath);
        appData->channel()->startAsyncStreams();
        return fake.waitForOpenStreams(eventsPath, 1);
    }

    // Lets queued signals that are already posted arrive.
    static void deliverPosted() { QCoreApplication::processEvents(); }

    QSharedPointer<Service> service;
};

} // namespace Test
} // namespace Veltrane
