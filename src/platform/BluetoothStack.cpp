/*
 * Sends each Bluetooth call to the stack installed through the seam. When none is installed, the
 * call goes to a BlueZ stack built on the system bus for that call alone.
 */
#include "platform/BluetoothStack.h"

#include "platform/BlueZ.h"
#include "platform/Seam.h"

namespace {

Platform::TSeam<Platform::TBluetoothStack> InstalledBluetoothStack;

} // namespace

namespace Platform {

TBluetoothStack* SetBluetoothStack(TBluetoothStack* stack) {
    return InstalledBluetoothStack.Set(stack);
}

std::vector<TBluetoothDevice> BluetoothDevices(bool inquiry) {
    if (TBluetoothStack* stack = InstalledBluetoothStack.Get())
        return stack->Devices(inquiry);
    // A new BlueZ stack for each call, so nothing carries over between calls.
    return TBlueZStack(QDBusConnection::systemBus()).Devices(inquiry);
}

int ConnectBluetoothSerialPort(const UnicodeString& address) {
    if (TBluetoothStack* stack = InstalledBluetoothStack.Get())
        return stack->ConnectSerialPort(address);
    return TBlueZStack(QDBusConnection::systemBus()).ConnectSerialPort(address);
}

} // namespace Platform
