#include "ManualTime.h"
#include "ManualTimers.h"
#include "core/System.h"
#include "data/Manager.h"
#include "platform/FontConfiguration.h"
#include "ui/Application.h"
#include "ui/UnitMain.h"

#include <cstdio>
#include <cstdlib>

// The program's start-up in a fresh process, as a user starts it, on the current directory's
// "data.db": the splash's deliberate wait is skipped by manual timers. It prints "painted"
// once the main window's first paint is done and leaves at once, so that whoever started it
// times the start-up alone. Its first steps are those of the program's own main.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RySystem::Initialize();
    Platform::TFontConfigurationLoad fonts;
    Data::TManager::OpenAhead();
    TApplication application(argc, argv);
    fonts.Wait();
    TManualTimers timers;
    TPumpHook pump([&] { timers.Advance(3000); });
    auto* form = new TMainForm;
    form->show();
    (void)form->grab();
    std::puts("painted");
    std::fflush(stdout);
    std::_Exit(0);
}
