#pragma once

#include "support/logcapture.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>

#include <memory>

namespace Veltrane {
namespace Test {

// Qt's model tester on a model for as long as it lives; its complaints are
// collected instead of ending the program.
class ModelTester
{
public:
    explicit ModelTester(QAbstractItemModel *model)
        : m_tester(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning))
    {
    }

    QStringList failures() const
    {
        QStringList result;
        for (const QString &message : m_log.messages()) {
            if (message.contains(QLatin1String("FAIL")))
                result << message;
        }
        return result;
    }

private:
    LogCapture m_log;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace Test
} // namespace Veltrane
