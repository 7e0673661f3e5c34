/*
 * A global test environment holds the display server on port 0 for the whole run through a seam
 * scope. TFreeDisplayServerPort probes a free port and installs it for its lifetime.
 */
#include "DisplayServerPort.h"

#include "SeamScope.h"
#include "display/Displayserver.h"
#include "platform/TcpServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class TSystemPortForTheDisplayServer : public ::testing::Environment {
public:
    void SetUp() override {
        Scope = std::make_unique<TSeamValueScope<int>>(Display::SetDisplayServerPort, 0);
    }
    void TearDown() override { Scope.reset(); }

private:
    std::unique_ptr<TSeamValueScope<int>> Scope;
};

[[maybe_unused]] ::testing::Environment* const SystemPort =
    ::testing::AddGlobalTestEnvironment(new TSystemPortForTheDisplayServer);

} // namespace

TFreeDisplayServerPort::TFreeDisplayServerPort() {
    {
        Platform::TTcpServer probe;
        EXPECT_TRUE(probe.Listen(0));
        Value = probe.Port();
    }
    // The probe's scope has closed, so the port is free again. Value's address is handed over, and
    // the returned pointer is kept for the destructor.
    Previous = Display::SetDisplayServerPort(&Value);
}

TFreeDisplayServerPort::~TFreeDisplayServerPort() {
    Display::SetDisplayServerPort(Previous);
}
