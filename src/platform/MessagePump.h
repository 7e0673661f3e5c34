#pragma once

namespace Platform {

// What processes the pending messages of the GUI thread while the program waits inside its
// own code. The program installs none and asks Qt's event loop; tests install a hook.
class TMessagePump {
public:
    virtual void ProcessMessages() = 0;
    // Blocks until at least one event came and was processed. A pump that cannot block
    // processes once.
    virtual void WaitMessages() { ProcessMessages(); }

protected:
    ~TMessagePump() = default;
};

// Installs a pump (nullptr for Qt's event loop) and returns the one it replaces.
TMessagePump* SetMessagePump(TMessagePump* pump);

// Processes the pending events once and returns; nothing when there is no application object.
void ProcessMessages();

// Waits for the next events and processes them, without spinning; nothing when there is no
// application object. The program's own waits loop on it until their condition holds.
void WaitMessages();

} // namespace Platform
