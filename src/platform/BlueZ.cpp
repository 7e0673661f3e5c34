/*
 * Lists Bluetooth devices by reading BlueZ's whole object tree over D-Bus with one
 * GetManagedObjects call, and hands serial connections to the RFCOMM helper. With inquiry, the
 * tree is read once to find the adapters, discovery runs on each of them for a fixed time, and the
 * tree is read again so that newly found devices appear. Every D-Bus call blocks for at most
 * CallTimeout milliseconds.
 */
#include "platform/BlueZ.h"

#include "platform/Sleep.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace {

const QString Service = QStringLiteral("org.bluez");
const QString AdapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString DeviceInterface = QStringLiteral("org.bluez.Device1");

} // namespace

namespace Platform {

TBlueZStack::TBlueZStack(const QDBusConnection& bus) : Bus(bus) {}

// A failed first read gives no devices. With inquiry, a failed second read also gives none, even
// though the first read succeeded.
std::vector<TBluetoothDevice> TBlueZStack::Devices(bool inquiry) {
    std::vector<TBluetoothDevice> devices;
    TBlueZObjects objects;
    if (!ReadObjects(objects))
        return devices;
    if (inquiry) {
        Discover(objects);
        if (!ReadObjects(objects))
            return devices;
    }
    for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
        const auto device = object->find(DeviceInterface);
        if (device == object->cend())
            continue;
        // A device with no Name property yields an invalid QVariant and is skipped. A missing
        // Address or Paired reads as an empty string or false.
        const QVariant name = device->value(QStringLiteral("Name"));
        if (!name.isValid())
            continue;
        devices.push_back({name.toString(), device->value(QStringLiteral("Address")).toString(),
                           device->value(QStringLiteral("Paired")).toBool()});
    }
    return devices;
}

int TBlueZStack::ConnectSerialPort(const UnicodeString& address) {
    return ConnectRfcommSerialPort(address);
}

// False when the bus is down, on an error reply or timeout, on an empty reply, or when the answer
// has another shape. Only then is objects left untouched.
bool TBlueZStack::ReadObjects(TBlueZObjects& objects) {
    if (!Bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        Service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = Bus.call(call, QDBus::Block, CallTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant answer = reply.arguments().constFirst();
    if (!answer.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = answer.value<QDBusArgument>();
    // The answer must be a map of object paths to interface maps to property maps, the shape
    // TBlueZObjects streams from.
    if (argument.currentSignature() != QLatin1String("a{oa{sa{sv}}}"))
        return false;
    argument >> objects;
    return true;
}

// Searches with every adapter for the devices in range, blocking the caller as the search runs;
// BlueZ adds what it finds to its objects.
void TBlueZStack::Discover(const TBlueZObjects& objects) {
    // Only adapters whose StartDiscovery got a reply are stopped afterwards. When none started,
    // the caller does not wait.
    std::vector<QDBusObjectPath> started;
    for (auto object = objects.cbegin(); object != objects.cend(); ++object)
        if (object->contains(AdapterInterface) && CallAdapter(object.key(), QStringLiteral("StartDiscovery")))
            started.push_back(object.key());
    if (started.empty())
        return;
    // The caller's thread is held here for DiscoveryTime (10000 ms) while BlueZ collects devices.
    Sleep(DiscoveryTime);
    for (const QDBusObjectPath& adapter : started)
        CallAdapter(adapter, QStringLiteral("StopDiscovery"));
}

bool TBlueZStack::CallAdapter(const QDBusObjectPath& adapter, const QString& method) {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, adapter.path(), AdapterInterface, method);
    // Both an error reply and a timeout count as failure.
    return Bus.call(call, QDBus::Block, CallTimeout).type() == QDBusMessage::ReplyMessage;
}

} // namespace Platform
