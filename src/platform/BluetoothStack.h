#pragma once

#include "platform/UnicodeString.h"

#include <vector>

namespace Platform {

// A Bluetooth device the system knows.
struct TBluetoothDevice {
    UnicodeString Name;
    // "AA:BB:CC:DD:EE:FF"
    UnicodeString Address;
    bool Paired = false;
};

// What the Bluetooth transport needs of the system: the known devices, a search for the
// devices in range, and a stream to a device's serial-port service. Every call blocks until the
// system answers; without an adapter or a Bluetooth service they answer at once with nothing.
class TBluetoothStack {
public:
    // The devices the system knows, each with a name, in the system's order; with inquiry the
    // devices in range are searched for first.
    virtual std::vector<TBluetoothDevice> Devices(bool inquiry) = 0;
    // A connected, non-blocking stream socket to the serial-port service of the device; -1 when
    // the device cannot be reached or refuses.
    virtual int ConnectSerialPort(const UnicodeString& address) = 0;

protected:
    ~TBluetoothStack() = default;
};

// Installs a stack (nullptr for the system's) and returns the one it replaces.
TBluetoothStack* SetBluetoothStack(TBluetoothStack* stack);

// The calls of the installed stack, else of BlueZ on the system bus.
std::vector<TBluetoothDevice> BluetoothDevices(bool inquiry);
int ConnectBluetoothSerialPort(const UnicodeString& address);

} // namespace Platform
