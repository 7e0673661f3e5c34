#include "core/System.h"
#include "data/Manager.h"
#include "platform/FontConfiguration.h"
#include "ui/Application.h"
#include "ui/Entry.h"

int main(int argc, char* argv[]) {
    // Before anything else: every file is located from the directory that is current now.
    RySystem::Initialize();
    // The font configuration and "data.db" are read on threads of their own while Qt starts.
    Platform::TFontConfigurationLoad fonts;
    Data::TManager::OpenAhead();
    int result = 0;
    {
        TApplication application(argc, argv);
        // The window's first text would otherwise load the configuration a second time.
        fonts.Wait();
        result = WinMain();
    }
    // After the main window is gone.
    RySystem::Finalize();
    return result;
}
