/*
 * Supplies the main window fixture's teardown and the engine lookups that widget tests reach
 * through it, and quiets the offscreen platform's messages for the whole run. Teardown resets the
 * form before deleting the engine and then the data manager. Both lookups walk the engine's laps
 * by index.
 */
#include "MainWindowFixture.h"

#include "display/Engine.h"

MainWindowFixture::~MainWindowFixture() {
    // The form is reset before the singletons it reaches are deleted.
    Form.reset();
    Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
}

std::vector<int> DisplayedLapIds() {
    std::vector<int> ids;
    const auto& laps = Display::TEngine::Instance()->GetLaps();
    // The engine's lap list counts from 1 to Count() inclusive.
    for (int i = 1; i <= laps.Count(); ++i)
        ids.push_back(laps.GetRef(i)->GetLapId());
    return ids;
}

unsigned MainWindowFixture::DisplayedColour(int lapId) {
    const auto& laps = Display::TEngine::Instance()->GetLaps();
    for (int i = 1; i <= laps.Count(); ++i)
        if (laps.GetRef(i)->GetLapId() == lapId)
            return laps.GetRef(i)->Colour;
    return 0;
}

void MainWindowFixture::SetUseMph(bool useMph) {
    Display::TEngine::Instance()->SetUseMph(useMph);
}

UnicodeString MainWindowFixture::DeleteEngine() {
    return Display::TEngine::DeleteInstance();
}

namespace {

// The offscreen platform says, for every window shown, what it cannot do (raise, grab the
// keyboard, size hints); nothing of it concerns these tests.
class TQuietOffscreen : public ::testing::Environment {
public:
    // The handler in place before is kept, so TearDown can restore it and Filter can pass other
    // messages on.
    void SetUp() override { Previous = qInstallMessageHandler(Filter); }
    void TearDown() override { qInstallMessageHandler(Previous); }

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Only messages with this prefix are dropped.
        if (message.startsWith(QLatin1String("This plugin does not support")))
            return;
        Previous(type, context, message);
    }
    static inline QtMessageHandler Previous = nullptr;
};

// Registered during static initialisation, so gtest runs SetUp before the first test and TearDown
// after the last, and owns the environment.
[[maybe_unused]] ::testing::Environment* const QuietOffscreen =
    ::testing::AddGlobalTestEnvironment(new TQuietOffscreen);

} // namespace
