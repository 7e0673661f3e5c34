#pragma once

namespace Platform {

// What processes the pending messages of the GUI thread while the program waits inside its
// own code. The program installs none and asks Qt's event loop; tests install a hook.
class TMessagePump {
public:
    virtual void ProcessMessages() = 0;

protected:
    ~TMessagePump() = default;
};

// Installs a pump (nullptr for Qt's event loop) and returns the one it replaces.
TMessagePump* SetMessagePump(TMessagePump* pump);

// Processes the pending events once and returns; nothing when there is no application object.
void ProcessMessages();

} // namespace Platform
