// WksBind.exe: start-up and the message loop.
#include <windows.h>

#include "window/Application.h"
#include "window/Unit1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using wksbind::ui::TApplication;
    TApplication application(instance);
    try {
        application.Initialize();
        application.MainFormOnTaskBar = true;
        application.CreateForm(wksbind::Form1);
        application.Run();
    } catch (...) {
        wksbind::ui::HandleException();
    }
    // Destroys the form while `application` still exists; left to the global's own destructor, it
    // would go only after the local application object had gone.
    wksbind::Form1.reset();
    return 0;
}
