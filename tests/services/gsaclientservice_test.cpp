/*
 * Checks what the client services report about themselves and how the Gsa service behaves as a
 * channel comes and goes. The identity tests build services on a shared AppData with no connection
 * made, then compare ids, names and the type names known to Qt. The Gsa fixture registers a probe
 * with the service manager, connects to the fake controller and watches the stub appear and
 * vanish. It uses a designate service as a timing reference, because the Gsa service itself gives
 * no sign to wait for.
 */
#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/gsaclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "servicetest.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaType>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

struct IdentityCase
{
    const char *id;
    const char *name;
    // Takes the shared AppData, so the table can be built before any service exists.
    std::function<QSharedPointer<ClientService>(QSharedPointer<AppData>)> create;
    QStringList metatypes;
};

// Returns the base pointer whatever T is, so that each instantiation has the same signature and
// fits IdentityCase::create.
template <class T>
QSharedPointer<ClientService> make(QSharedPointer<AppData> appData)
{
    return QSharedPointer<T>::create(appData);
}

// methodCount() includes inherited methods and methodOffset() is the index of the first own one,
// so the difference leaves out what QObject and other bases declare.
int ownMethodCount(const QMetaObject &meta)
{
    return meta.methodCount() - meta.methodOffset();
}

// Exposes the stub the service keeps.
class GsaProbe : public GsaClientService
{
public:
    using GsaClientService::GsaClientService;
    using GsaClientService::stub;
};

} // namespace

TEST(ClientServiceIdentity, IdsNamesAndMetatypes)
{
    const IdentityCase cases[] = {
        {"{0B774E8D-2995-49C4-9A6A-DE810A29637F}", "Designate Client Service",
         make<DesignateClientService>,
         {"Veltrane::Norvastile::Proto::Designate::Event",
          "Veltrane::Norvastile::Proto::Designate::Designate"}},
        {"{0F2B47BF-EE09-4101-A812-B7A546920F8D}", "Feed Client Service",
         make<FeedClientService>,
         {"Veltrane::Norvastile::Proto::Feed::Event", "Veltrane::FrequencyBand",
          "Veltrane::Feed", "Veltrane::FeedType", "Veltrane::Norvastile::Proto::Feed::Mode"}},
        {"{B8842FCB-4D6D-4FF3-9782-D5DE466DF849}", "Search Client Service",
         make<SearchClientService>, {"Veltrane::Norvastile::Proto::Search::Search"}},
        {"{D2D3A283-0308-41A3-9E8D-7F18A96F9F75}", "Slave Client Service",
         make<SlaveClientService>, {"Veltrane::Norvastile::Proto::Slave::Source"}},
        {"{A64B7C56-DC39-4CFE-83E9-D92A6F1528FE}", "Gsa Client Service", make<GsaClientService>,
         {}},
    };
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The service is built before the type lookups below, so a registration done in its
        // constructor counts.
        const QSharedPointer<ClientService> service = c.create(appData);
        EXPECT_EQ(service->id(), QString::fromUtf8(c.id));
        EXPECT_EQ(service->name(), QString::fromUtf8(c.name));
        EXPECT_TRUE(service->dependencies().isEmpty());
        EXPECT_EQ(service->startupType(), Common::Service::Automatic);
        EXPECT_FALSE(service->isRunning());
        // An empty list, as for Gsa, skips this check.
        for (const QString &type : c.metatypes)
            EXPECT_NE(QMetaType::type(type.toUtf8()), int(QMetaType::UnknownType))
                << type.toStdString();
    }
}

// Every parameter type of every signal is known to Qt by the name the signal
// uses, so that queued connections can carry it.
TEST(ClientServiceIdentity, EverySignalPayloadIsRegistered)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    const QSharedPointer<ClientService> services[] = {
        make<DesignateClientService>(appData), make<FeedClientService>(appData),
        make<SearchClientService>(appData), make<SlaveClientService>(appData)};
    for (const QSharedPointer<ClientService> &service : services) {
        const QMetaObject *meta = service->metaObject();
        // Starting at methodOffset() skips inherited signals such as QObject::destroyed.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            for (int p = 0; p < method.parameterCount(); ++p)
                EXPECT_NE(method.parameterType(p), int(QMetaType::UnknownType))
                    << method.methodSignature().toStdString();
        }
    }
}

TEST(GsaClientServiceNoChannel, DeclaresNoSignalsOrSlots)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    GsaClientService gsa(appData);
    // The class name shows that the service has a meta-object of its own. Without it the zero
    // below would be a count for the base class.
    EXPECT_STREQ(gsa.metaObject()->className(), "Veltrane::GsaClientService");
    EXPECT_EQ(ownMethodCount(*gsa.metaObject()), 0);
}

class GsaTest : public ClientTest
{
protected:
    GsaTest()
    {
        // The probe is registered before a test connects, so the service manager already holds it
        // when the channel arrives.
        gsa = QSharedPointer<GsaProbe>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(gsa);
    }

    QSharedPointer<GsaProbe> gsa;
};

TEST_F(GsaTest, TheChannelMakesAndDropsTheStubAndNothingIsCalled)
{
    // A designate service beside it shows when the streams have reached the controller.
    addService<DesignateClientService>();
    const std::string gsaEvents = ClientTest::path("Gsa", "GetEvents");
    const std::string designateEvents = ClientTest::path("Designate", "GetEvents");
    // Both paths get a stream script, so a Gsa stream would be accepted and seen if the service
    // opened one.
    fake.eventStream(gsaEvents);
    fake.eventStream(designateEvents);

    EXPECT_FALSE(gsa->stub());
    ASSERT_TRUE(connectAndWait());
    EXPECT_TRUE(gsa->stub());

    ASSERT_TRUE(restartStreamsAndWait(designateEvents));
    // Expected to time out: the designate stream is already open again, and 200 ms more pass
    // without a Gsa stream.
    EXPECT_FALSE(fake.waitForOpenStreams(gsaEvents, 1, std::chrono::milliseconds(200)));
    appData->channel()->disconnectFromHost();
    // Read straight after the call, with no wait: the stub must be gone by the time
    // disconnectFromHost() returns.
    EXPECT_FALSE(gsa->stub());

    // Looks at the recorded calls of the whole test, so a unary call to Gsa would fail it as well
    // as a stream.
    for (const RecordedCall &call : fake.calls())
        EXPECT_EQ(call.method.find("Proto.Gsa."), std::string::npos) << call.method;
}
