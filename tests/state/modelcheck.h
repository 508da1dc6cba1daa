#pragma once

#include "support/logcapture.h"

#include <QAbstractItemModelTester>
#include <QModelIndex>
#include <QStringList>

#include <string>

namespace Veltrane {
namespace Test {

// Runs Qt's model tester on a model for as long as it lives and keeps what
// the tester found wrong.
class ModelCheck
{
public:
    explicit ModelCheck(QAbstractItemModel *model)
        : m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }

    // Empty when the tester found nothing.
    std::string failures() const
    {
        QStringList found;
        for (const QString &message : m_log.messages()) {
            if (message.contains(QLatin1String("FAIL")))
                found << message;
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }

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

} // namespace Test
} // namespace Veltrane
