/*
 * Checks how services are registered, ordered by their dependencies, started, stopped and
 * released. Fakes write their starts and stops into a journal owned by the test, the manager
 * drives them, and the test compares the journal with the exact expected sequence. The order is
 * worked out when startServices runs and stopServices walks it backwards, so a service registered
 * later stays outside it until the next start. The journal has to outlive the manager, whose
 * destructor still stops services.
 */
#include "service/service.h"
#include "service/servicemanager.h"

#include <gtest/gtest.h>

#include <QSharedPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <vector>

using Veltrane::Common::Service;
using Veltrane::Common::ServiceManager;

namespace {

// A service that records its start and stop calls into a shared journal.
class FakeService : public Service
{
public:
    // The journal is borrowed, so it must live longer than the service and than the manager that
    // may still stop it. The id doubles as the text written to the journal and as the key the
    // service is registered under.
    FakeService(QString id, QStringList *journal, QVector<QString> dependencies = {},
                StartupType type = Automatic)
        : m_id(std::move(id)), m_journal(journal), m_dependencies(std::move(dependencies))
    {
        setStartupType(type);
    }

    QString id() const override { return m_id; }
    QString name() const override { return m_id + QStringLiteral(" Service"); }
    QVector<QString> dependencies() const override { return m_dependencies; }

    bool start() override
    {
        // Written before the result is decided, so a refused start leaves its line too, while the
        // service stays not running.
        m_journal->append(QStringLiteral("start ") + m_id);
        if (!startResult)
            return false;
        setRunning(true);
        return true;
    }

    bool stop() override
    {
        m_journal->append(QStringLiteral("stop ") + m_id);
        setRunning(false);
        return true;
    }

    using Service::setRunning;
    bool startResult = true;

private:
    QString m_id;
    QStringList *m_journal;
    QVector<QString> m_dependencies;
};

class ServiceManagerTest : public ::testing::Test
{
protected:
    // Registration has to succeed here, so tests of a refusal build their service by hand. A
    // caller that drops the returned pointer leaves the manager as the only owner.
    QSharedPointer<FakeService> add(const QString &id, QVector<QString> dependencies = {},
                                    Service::StartupType type = Service::Automatic)
    {
        auto service = QSharedPointer<FakeService>::create(id, &journal, dependencies, type);
        EXPECT_TRUE(manager.registerService(service));
        return service;
    }

    // Declared before the manager so that it is destroyed after it: the manager's destructor stops
    // services, and these append to the journal.
    QStringList journal;
    ServiceManager manager;
};

} // namespace

TEST(ServiceBase, StartsStoppedWithDefinedStartupType)
{
    struct Bare : Service
    {
        QString id() const override { return QString(); }
        QString name() const override { return QString(); }
        QVector<QString> dependencies() const override { return {}; }
        bool start() override { return true; }
        bool stop() override { return true; }
    } bare;
    EXPECT_FALSE(bare.isRunning());
    EXPECT_NE(bare.startupType(), Service::Automatic);
    EXPECT_TRUE(bare.dependents().isEmpty());
}

TEST(ServiceBase, AddDependentRefusesRepeats)
{
    QStringList journal;
    FakeService service(QStringLiteral("a"), &journal);
    EXPECT_TRUE(service.addDependent(QStringLiteral("b")));
    EXPECT_FALSE(service.addDependent(QStringLiteral("b")));
    EXPECT_TRUE(service.addDependent(QStringLiteral("c")));
    EXPECT_EQ(service.dependents(), (QVector<QString>{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(ServiceBase, CopyCarriesAllState)
{
    QStringList journal;
    FakeService source(QStringLiteral("a"), &journal, {}, Service::Manual);
    source.addDependent(QStringLiteral("b"));
    source.setRunning(true);

    FakeService copy(source);
    EXPECT_TRUE(copy.isRunning());
    EXPECT_EQ(copy.startupType(), Service::Manual);
    EXPECT_EQ(copy.dependents(), QVector<QString>{QStringLiteral("b")});

    // Starts Automatic, stopped and without dependents, so each value checked after the assignment
    // must have come from the source.
    FakeService assigned(QStringLiteral("x"), &journal);
    assigned = source;
    EXPECT_TRUE(assigned.isRunning());
    EXPECT_EQ(assigned.startupType(), Service::Manual);
    EXPECT_EQ(assigned.dependents(), QVector<QString>{QStringLiteral("b")});
}

TEST_F(ServiceManagerTest, RegistrationRules)
{
    EXPECT_FALSE(manager.registerService(QSharedPointer<Service>()));
    auto first = add(QStringLiteral("a"));
    auto duplicate = QSharedPointer<FakeService>::create(QStringLiteral("a"), &journal);
    EXPECT_FALSE(manager.registerService(duplicate));
    EXPECT_EQ(manager.getService(QStringLiteral("a")).toStrongRef(), first);
    EXPECT_TRUE(manager.getService(QStringLiteral("missing")).isNull());
    EXPECT_TRUE(journal.isEmpty()) << "registration must not start anything";
}

TEST_F(ServiceManagerTest, EmptyManager)
{
    EXPECT_TRUE(manager.getServices().isEmpty());
    EXPECT_TRUE(manager.startServices());
    EXPECT_TRUE(manager.stopServices());
}

TEST_F(ServiceManagerTest, GetServicesInKeyOrder)
{
    add(QStringLiteral("c"));
    add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    QStringList ids;
    for (const auto &weak : manager.getServices())
        ids << weak.toStrongRef()->id();
    EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));
}

TEST_F(ServiceManagerTest, IndependentServicesStartInKeyOrderAndStopReversed)
{
    add(QStringLiteral("{B}"));
    add(QStringLiteral("{C}"));
    add(QStringLiteral("{A}"));
    EXPECT_TRUE(manager.startServices());
    EXPECT_TRUE(manager.stopServices());
    EXPECT_EQ(journal, (QStringList{"start {A}", "start {B}", "start {C}", "stop {C}", "stop {B}",
                                    "stop {A}"}));
}

TEST_F(ServiceManagerTest, DependencyStartsFirstAndKnowsItsDependentOnce)
{
    // By key this service would come last. Visiting a-needs-z first pulls it in ahead, after which
    // m follows.
    auto a = add(QStringLiteral("z-dependency"));
    add(QStringLiteral("a-needs-z"), {QStringLiteral("z-dependency")});
    add(QStringLiteral("m"));
    EXPECT_TRUE(manager.startServices());
    EXPECT_EQ(journal, (QStringList{"start z-dependency", "start a-needs-z", "start m"}));

    // A registration dirties the order; rebuilding it adds no duplicate dependents.
    add(QStringLiteral("late"));
    EXPECT_TRUE(manager.startServices());
    EXPECT_EQ(a->dependents(), QVector<QString>{QStringLiteral("a-needs-z")});

    journal.clear();
    EXPECT_TRUE(manager.stopServices());
    // The rebuilt start order is z-dependency, a-needs-z, late, m, and this is its reverse: late
    // sorts before m although it was registered last.
    EXPECT_EQ(journal, (QStringList{"stop m", "stop late", "stop a-needs-z", "stop z-dependency"}));
}

TEST_F(ServiceManagerTest, ChainedDependenciesAreOrderedDepthFirst)
{
    // Resolving a goes down to b and then c, which gives c, b, a. When d is reached both its
    // dependencies are already placed, so it is just appended.
    add(QStringLiteral("a"), {QStringLiteral("b")});
    add(QStringLiteral("b"), {QStringLiteral("c")});
    add(QStringLiteral("c"));
    add(QStringLiteral("d"), {QStringLiteral("c"), QStringLiteral("a")});
    EXPECT_TRUE(manager.startServices());
    EXPECT_EQ(journal, (QStringList{"start c", "start b", "start a", "start d"}));
}

TEST_F(ServiceManagerTest, MissingDependencyIsIgnored)
{
    auto service = add(QStringLiteral("a"), {QStringLiteral("not-registered")});
    EXPECT_TRUE(manager.startServices());
    EXPECT_TRUE(service->isRunning());
    EXPECT_EQ(journal, QStringList{"start a"});
}

TEST_F(ServiceManagerTest, StartRefusedWhileDependencyIsStopped)
{
    auto base = add(QStringLiteral("base"));
    auto top = add(QStringLiteral("top"), {QStringLiteral("base")});
    // The refusal comes before start() is called, hence the empty journal; the dependency is not
    // started on the caller's behalf.
    EXPECT_FALSE(manager.startService(QStringLiteral("top")));
    EXPECT_FALSE(top->isRunning());
    EXPECT_TRUE(journal.isEmpty());

    EXPECT_TRUE(manager.startService(QStringLiteral("base")));
    EXPECT_TRUE(manager.startService(QStringLiteral("top")));
    // A running service is started again.
    EXPECT_TRUE(manager.startService(QStringLiteral("top")));
    EXPECT_EQ(journal, (QStringList{"start base", "start top", "start top"}));
    EXPECT_FALSE(manager.startService(QStringLiteral("unknown")));
}

TEST_F(ServiceManagerTest, StopRefusedWhileDependentRuns)
{
    auto base = add(QStringLiteral("base"));
    auto top = add(QStringLiteral("top"), {QStringLiteral("base")});
    ASSERT_TRUE(manager.startServices());
    journal.clear();

    // Dependents are checked before stop() is called, so a refusal leaves the service running and
    // the journal empty. Once top has stopped, the same request succeeds.
    EXPECT_FALSE(manager.stopService(QStringLiteral("base")));
    EXPECT_TRUE(base->isRunning());
    EXPECT_TRUE(journal.isEmpty());

    EXPECT_TRUE(manager.stopService(QStringLiteral("top")));
    EXPECT_TRUE(manager.stopService(QStringLiteral("base")));
    EXPECT_FALSE(manager.stopService(QStringLiteral("unknown")));
}

TEST_F(ServiceManagerTest, NonAutomaticServiceIsOrderedAndStoppedButNotStarted)
{
    // Keeps its place in the order, a then b, but is skipped at the start. The stop does not look
    // at whether it ever ran, hence the final line stop a.
    auto manual = add(QStringLiteral("a"), {}, Service::Manual);
    add(QStringLiteral("b"));
    EXPECT_TRUE(manager.startServices());
    EXPECT_FALSE(manual->isRunning());
    EXPECT_TRUE(manager.stopServices());
    EXPECT_EQ(journal, (QStringList{"start b", "stop b", "stop a"}));
}

TEST_F(ServiceManagerTest, FailingStartDoesNotStopTheLoop)
{
    auto failing = add(QStringLiteral("a"));
    // Read by start() at the time of the call, so it can be cleared after registration. The
    // failure makes the overall result false, yet b is still started.
    failing->startResult = false;
    auto next = add(QStringLiteral("b"));
    EXPECT_FALSE(manager.startServices());
    EXPECT_TRUE(next->isRunning());
    EXPECT_EQ(journal, (QStringList{"start a", "start b"}));
}

TEST_F(ServiceManagerTest, LateRegistrationIsNotStoppedBeforeNextStart)
{
    EXPECT_TRUE(manager.stopServices()) << "nothing ordered yet";
    add(QStringLiteral("a"));
    // The service is registered, but no start has put it into the order, so the stop has nothing
    // to walk and still reports success.
    EXPECT_TRUE(manager.stopServices());
    EXPECT_TRUE(journal.isEmpty());

    ASSERT_TRUE(manager.startServices());
    auto late = add(QStringLiteral("b"));
    // Marked as running by hand, without start(), to show that the stop follows the order from the
    // last start and not the running state.
    late->setRunning(true);
    journal.clear();
    EXPECT_TRUE(manager.stopServices());
    EXPECT_EQ(journal, QStringList{"stop a"});
    EXPECT_TRUE(late->isRunning());
}

// The local pointer is declared after the manager and so goes first when the block ends, leaving
// the manager as last owner. Its destructor must then both stop the service and let go of it; the
// journal lives outside the block to receive that stop.
TEST(ServiceManagerLifetime, DestructorStopsAndReleasesServices)
{
    QStringList journal;
    QWeakPointer<Service> weak;
    {
        ServiceManager manager;
        auto service = QSharedPointer<FakeService>::create(QStringLiteral("a"), &journal);
        weak = service;
        manager.registerService(service);
        manager.startServices();
    }
    EXPECT_EQ(journal, (QStringList{"start a", "stop a"}));
    EXPECT_TRUE(weak.isNull());
}

TEST_F(ServiceManagerTest, UnregisterReleasesWithoutStopping)
{
    // The pointer add() returns is gone at the end of this statement, so a null weak reference
    // later proves that the manager kept none.
    QWeakPointer<Service> weak = add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    ASSERT_TRUE(manager.startServices());
    journal.clear();

    EXPECT_TRUE(manager.unregisterService(QStringLiteral("a")));
    EXPECT_FALSE(manager.unregisterService(QStringLiteral("a")));
    EXPECT_FALSE(manager.unregisterService(QStringLiteral("nope")));
    EXPECT_TRUE(weak.isNull());
    EXPECT_TRUE(manager.getService(QStringLiteral("a")).isNull());
    EXPECT_EQ(manager.getServices().size(), 1);
    EXPECT_TRUE(journal.isEmpty());

    // The id is free again; the order is rebuilt at the next start.
    add(QStringLiteral("a"));
    EXPECT_TRUE(manager.startServices());
    EXPECT_EQ(journal, (QStringList{"start a", "start b"}));
}

namespace {

// Looks the manager up from its destructor, as a client service reaching
// its neighbours while it is released might.
class LookingService : public FakeService
{
public:
    LookingService(QString id, QStringList *journal, ServiceManager *manager)
        : FakeService(std::move(id), journal), m_manager(manager)
    {
    }
    // Runs inside the manager's unregisterService if that drops the last reference. Releasing the
    // service while holding a lock that cannot be taken twice would hang here.
    ~LookingService() override { m_manager->getService(QStringLiteral("other")); }

private:
    ServiceManager *m_manager;
};

} // namespace

TEST_F(ServiceManagerTest, ServiceReleasedOnUnregisterMayLookOthersUp)
{
    // Passed as a temporary, so the manager is the only owner and the destructor, with its lookup,
    // runs during the unregister call.
    manager.registerService(
        QSharedPointer<LookingService>::create(QStringLiteral("a"), &journal, &manager));
    EXPECT_TRUE(manager.unregisterService(QStringLiteral("a")));
}

// Lookups from four threads while the registry changes under them: every
// lookup gives null or the service registered under that id.
TEST(ServiceManagerThreads, LookupsRaceRegistrationAndRemoval)
{
    QStringList journal; // untouched: nothing is started
    ServiceManager manager;
    const QStringList ids = {"{A}", "{B}", "{C}", "{D}", "{E}", "{F}"};
    std::atomic<bool> running{true};
    std::atomic<int> found{0};
    std::atomic<int> wrong{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        // The number r is copied because the loop variable changes and ends while the thread runs;
        // it gives each reader a different first id.
        readers.emplace_back([&, r] {
            int i = r;
            while (running) {
                const QString &id = ids[i++ % ids.size()];
                // The strong reference keeps the service alive until its id has been compared,
                // whatever the main thread does to the registry meanwhile.
                if (const QSharedPointer<Service> service = manager.getService(id).toStrongRef()) {
                    found++;
                    if (service->id() != id)
                        wrong++;
                }
                for (const QWeakPointer<Service> &weak : manager.getServices()) {
                    if (const QSharedPointer<Service> service = weak.toStrongRef()) {
                        if (!ids.contains(service->id()))
                            wrong++;
                    }
                }
            }
        });
    }

    for (int round = 0; round < 2000; ++round) {
        const QString &id = ids[round % ids.size()];
        if (round % 3 == 2)
            manager.unregisterService(id);
        else
            manager.registerService(QSharedPointer<FakeService>::create(id, &journal));
        // Done in rounds 0, 100, 200 and so on, on this thread, so the readers never append to the
        // journal.
        if (round % 100 == 0)
            manager.startServices(); // rebuilds the order under the lock
    }
    // On a loaded machine the readers may not have run yet: let them find
    // every service registered before they stop.
    for (const QString &id : ids)
        manager.registerService(QSharedPointer<FakeService>::create(id, &journal));
    // Bounds the wait, so that lookups that never find anything fail the last check instead of
    // hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (found.load() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    running = false;
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(found.load(), 0);
}

// Here a needs b and b needs a, so resolving one leads back to it before it is placed. The
// threadsafe style runs the statement in a freshly started process, and the pattern is matched
// against what that process writes to stderr.
TEST(ServiceManagerDeathTest, CircularDependencyIsFatal)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            QStringList journal;
            ServiceManager manager;
            manager.registerService(QSharedPointer<FakeService>::create(
                QStringLiteral("a"), &journal, QVector<QString>{QStringLiteral("b")}));
            manager.registerService(QSharedPointer<FakeService>::create(
                QStringLiteral("b"), &journal, QVector<QString>{QStringLiteral("a")}));
            manager.startServices();
        },
        "Service Dependency Resolution.*Circular dependency found when resolving "
        "dependencies!.*servicemanager\\.cpp");
}
