/*
 * Runs the BlueZ reading code in TBlueZStack against a dbus-daemon the test starts itself and a
 * fake org.bluez service whose objects the test describes. TPrivateBus starts the daemon and keeps
 * its address. The fixture opens a client connection on that bus, and StartBlueZ opens a second
 * connection that owns org.bluez and answers from its own thread through TFakeBlueZ. Each test
 * checks the devices the stack returns, the calls the fake logged, and the sleeps TManualTime
 * recorded. Without dbus-daemon, SetUp hands over to SKIP_OR_FAIL_IN_CI.
 */
#include "platform/BlueZ.h"

#include "CiSkip.h"
#include "ManualTime.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using Platform::TBlueZObjects;

namespace {

// A message bus of the test's own, so that the BlueZ reading code meets a BlueZ the test
// describes and never the machine's.
class TPrivateBus {
public:
    TPrivateBus() {
        // Looks dbus-daemon up on the search path; when it is missing, Address stays empty and
        // SetUp reacts to that.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // --nofork keeps the daemon as this QProcess's child, so the destructor can kill it.
        // --print-address writes the bus address as one line on standard output.
        Daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address")});
        // Waits at most five seconds each for the start and for the address line; on a timeout
        // Address stays empty.
        if (Daemon.waitForStarted(5000) && Daemon.waitForReadyRead(5000))
            Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    ~TPrivateBus() {
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.kill();
            Daemon.waitForFinished(5000);
        }
    }

    QProcess Daemon;
    QString Address;
};

// org.bluez as the test describes it: its object tree, and adapters that "find" more devices
// while discovering. Answers on a thread of its own, as the real service answers from another
// process while the code under test blocks.
class TFakeBlueZ : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Logs every call as "path member", then answers it. GetManagedObjects on "/" returns the
    // current Objects. StartDiscovery merges FoundByDiscovery into Objects, so only a read after
    // discovery sees those devices. StopDiscovery only replies, and anything else gets
    // UnknownMethod. It returns true so the connection sends no reply of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // handleMessage runs on the fake's thread while the test thread calls TakeCalls, so both
        // lock the same mutex.
        QMutexLocker lock(&Mutex);
        Calls << message.path() + u' ' + message.member();
        if (message.member() == QLatin1String("GetManagedObjects") && message.path() == QLatin1String("/")) {
            connection.send(message.createReply(QVariant::fromValue(Objects)));
        } else if (message.interface() == QLatin1String("org.bluez.Adapter1") &&
                   message.member() == QLatin1String("StartDiscovery")) {
            Objects.insert(FoundByDiscovery);
            connection.send(message.createReply());
        } else if (message.interface() == QLatin1String("org.bluez.Adapter1") &&
                   message.member() == QLatin1String("StopDiscovery")) {
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }

    QStringList TakeCalls() {
        QMutexLocker lock(&Mutex);
        // Returns the log and leaves it empty, so each check sees only the calls made since the
        // previous take.
        return std::exchange(Calls, {});
    }

    QMutex Mutex;
    TBlueZObjects Objects;
    TBlueZObjects FoundByDiscovery;
    QStringList Calls;
};

// A null name leaves the Name property out entirely, as for a device BlueZ knows only by address.
QVariantMap Device(const QVariant& name, const QString& address, bool paired) {
    QVariantMap properties{{QStringLiteral("Address"), address}, {QStringLiteral("Paired"), paired}};
    if (name.isValid())
        properties.insert(QStringLiteral("Name"), name);
    return properties;
}

QDBusObjectPath PathOf(const char* path) {
    return QDBusObjectPath(QString::fromLatin1(path));
}

class BlueZTest : public ::testing::Test {
protected:
    // The BlueZ container types are registered before any message carrying them is sent or read.
    void SetUp() override {
        if (Bus.Address.isEmpty()) {
            SKIP_OR_FAIL_IN_CI("dbus-daemon is missing");
        }
        qDBusRegisterMetaType<Platform::TBlueZInterfaces>();
        qDBusRegisterMetaType<TBlueZObjects>();
        Client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Bus.Address, ClientName));
        ASSERT_TRUE(Client->isConnected());
    }
    void TearDown() override {
        // Each connection object is released before disconnectFromBus, so no copy keeps a named
        // connection open after its name is freed.
        Client.reset();
        QDBusConnection::disconnectFromBus(ClientName);
        if (Service) {
            Service->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            Service.reset();
            QDBusConnection::disconnectFromBus(ServiceName);
        }
        // The thread is stopped and joined last. Fake is declared after Thread and so is destroyed
        // before it; joining first means no handleMessage is still running when that happens.
        Thread.quit();
        Thread.wait();
    }

    // Starts the fake service with the given objects.
    void StartBlueZ(const TBlueZObjects& objects) {
        Fake.Objects = objects;
        // Moving the fake to Thread makes the connection deliver its messages there, while the
        // test thread blocks inside TBlueZStack.
        Fake.moveToThread(&Thread);
        Thread.start();
        Service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Bus.Address, ServiceName));
        // Claims the org.bluez name on the private bus, so calls addressed to that service reach
        // this connection.
        ASSERT_TRUE(Service->registerService(QStringLiteral("org.bluez")));
        // Registered from the fake's own thread, where the connection attaches its helpers.
        bool registered = false;
        QMetaObject::invokeMethod(
            &Fake,
            [&] {
                registered =
                    Service->registerVirtualObject(QStringLiteral("/"), &Fake, QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
    }

    // Two different names give two separate connections; connectToBus with a name already in use
    // would return the existing connection.
    const QString ClientName = QStringLiteral("bluez-test-client");
    const QString ServiceName = QStringLiteral("bluez-test-service");
    // Declared first, so it is destroyed last, after both connections and the fake are gone.
    TPrivateBus Bus;
    QThread Thread;
    TFakeBlueZ Fake;
    std::unique_ptr<QDBusConnection> Service;
    std::unique_ptr<QDBusConnection> Client;
};

const QString Adapter1 = QStringLiteral("org.bluez.Adapter1");
const QString Device1 = QStringLiteral("org.bluez.Device1");

} // namespace

TEST_F(BlueZTest, ReadsTheKnownDevicesWithTheirNames) {
    StartBlueZ({
        {PathOf("/org/bluez"), {{QStringLiteral("org.bluez.AgentManager1"), {}}}},
        {PathOf("/org/bluez/hci0"), {{Adapter1, {{QStringLiteral("Name"), QStringLiteral("host")}}}}},
        {PathOf("/org/bluez/hci0/dev_00_11_22_33_44_01"),
         {{Device1, Device(QStringLiteral("Logger"), QStringLiteral("00:11:22:33:44:01"), true)}}},
        // A device BlueZ knows only by address cannot be chosen by name.
        {PathOf("/org/bluez/hci0/dev_00_11_22_33_44_02"),
         {{Device1, Device(QVariant(), QStringLiteral("00:11:22:33:44:02"), false)}}},
        {PathOf("/org/bluez/hci0/dev_00_11_22_33_44_03"),
         {{Device1, Device(QStringLiteral("Logger "), QStringLiteral("00:11:22:33:44:03"), false)},
          {QStringLiteral("org.bluez.MediaControl1"), {}}}},
    });
    Platform::TBlueZStack stack(*Client);
    TManualTime time;
    // Without inquiry, one GetManagedObjects is made and no sleep is taken. The entries without
    // Device1 and the device without a Name are left out. The entry with an extra interface is
    // kept, and "Logger " keeps its trailing space.
    const std::vector<Platform::TBluetoothDevice> devices = stack.Devices(false);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Name, QStringLiteral("Logger"));
    EXPECT_EQ(devices[0].Address, QStringLiteral("00:11:22:33:44:01"));
    EXPECT_TRUE(devices[0].Paired);
    EXPECT_EQ(devices[1].Name, QStringLiteral("Logger "));
    EXPECT_EQ(devices[1].Address, QStringLiteral("00:11:22:33:44:03"));
    EXPECT_FALSE(devices[1].Paired);
    EXPECT_EQ(Fake.TakeCalls(), QStringList{QStringLiteral("/ GetManagedObjects")});
    EXPECT_TRUE(time.Sleeps.empty());
}

TEST_F(BlueZTest, InquiryDiscoversForABoundedTimeBeforeReading) {
    StartBlueZ({{PathOf("/org/bluez/hci0"), {{Adapter1, {}}}}});
    Fake.FoundByDiscovery = {
        {PathOf("/org/bluez/hci0/dev_00_11_22_33_44_09"),
         {{Device1, Device(QStringLiteral("Scanned"), QStringLiteral("00:11:22:33:44:09"), false)}}}};
    Platform::TBlueZStack stack(*Client);
    TManualTime time;
    // The scanned device exists only after StartDiscovery merged it in, so finding it shows the
    // second read came after discovery. The one sleep is DiscoveryTime, between start and stop.
    const std::vector<Platform::TBluetoothDevice> devices = stack.Devices(true);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, QStringLiteral("Scanned"));
    EXPECT_EQ(Fake.TakeCalls(), (QStringList{"/ GetManagedObjects", "/org/bluez/hci0 StartDiscovery",
                                             "/org/bluez/hci0 StopDiscovery", "/ GetManagedObjects"}));
    EXPECT_EQ(time.Sleeps, std::vector<int>{Platform::TBlueZStack::DiscoveryTime});
}

TEST_F(BlueZTest, BusWithoutBlueZAnswersEmptyAtOnce) {
    Platform::TBlueZStack stack(*Client);
    TManualTime time;
    // No StartBlueZ here, so nothing owns org.bluez; even an inquiry returns empty without
    // starting discovery or sleeping.
    EXPECT_TRUE(stack.Devices(false).empty());
    EXPECT_TRUE(stack.Devices(true).empty());
    EXPECT_TRUE(time.Sleeps.empty());
}

TEST(BlueZ, NoBusAnswersEmptyAndNoAddressConnectsNothing) {
    const QString name = QStringLiteral("bluez-test-nobus");
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
        ASSERT_FALSE(bus.isConnected());
        // The connection never opened, and Devices still returns empty without sleeping.
        Platform::TBlueZStack stack(bus);
        TManualTime time;
        EXPECT_TRUE(stack.Devices(true).empty());
        EXPECT_TRUE(time.Sleeps.empty());
    }
    // Frees the connection name only after the scope has dropped the connection object.
    QDBusConnection::disconnectFromBus(name);
    // An empty string, a name, a five-part address and an address with non-hex digits each give
    // -1.
    for (const char* address : {"", "Logger", "00:11:22:33:44", "00:11:22:33:44:GG"})
        EXPECT_EQ(Platform::ConnectRfcommSerialPort(QString::fromLatin1(address)), -1) << address;
}
