#pragma once

#include "platform/BluetoothStack.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariantMap>

namespace Platform {

// What org.freedesktop.DBus.ObjectManager.GetManagedObjects answers: every object with its
// interfaces and their properties.
using TBlueZInterfaces = QMap<QString, QVariantMap>;
using TBlueZObjects = QMap<QDBusObjectPath, TBlueZInterfaces>;

// The Bluetooth stack of Linux: BlueZ over D-Bus for the devices, an RFCOMM socket for the
// stream. The calls block with short time-outs; a bus without BlueZ answers at once.
class TBlueZStack final : public TBluetoothStack {
public:
    // Blocking D-Bus calls wait this long at most.
    static constexpr int CallTimeout = 2000;
    // A search for devices in range runs this long.
    static constexpr int DiscoveryTime = 10000;

    explicit TBlueZStack(const QDBusConnection& bus);

    // Devices without a name are left out: they cannot be chosen by name.
    std::vector<TBluetoothDevice> Devices(bool inquiry) override;
    int ConnectSerialPort(const UnicodeString& address) override;

private:
    bool ReadObjects(TBlueZObjects& objects);
    void Discover(const TBlueZObjects& objects);
    bool CallAdapter(const QDBusObjectPath& adapter, const QString& method);

    QDBusConnection Bus;
};

// Looks up the device's serial-port channel (SDP) and connects an RFCOMM socket to it; the
// socket is non-blocking once connected. -1 for an address that is not one, and when the
// lookup or the connect fails.
int ConnectRfcommSerialPort(const UnicodeString& address);

} // namespace Platform
