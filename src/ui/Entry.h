#pragma once

// The program's entry once the application object exists: builds the main window, runs the
// event loop and shuts down. A start-up that fails is shown in the error box and gives 1.
int WinMain();
