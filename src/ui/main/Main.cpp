#include "core/System.h"
#include "platform/FontConfiguration.h"
#include "ui/Application.h"
#include "ui/Entry.h"

int main(int argc, char* argv[]) {
    // Before anything else: every file is located from the directory that is current now.
    RySystem::Initialize();
    const Platform::TFontConfigurationLoad fonts;
    int result = 0;
    {
        TApplication application(argc, argv);
        result = WinMain();
    }
    // After the main window is gone.
    RySystem::Finalize();
    return result;
}
