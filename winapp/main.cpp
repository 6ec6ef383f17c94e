// Rimtext's window on Windows: start-up, the message loop, and shut-down.

#include "winapp/Win32.h"

#include <exception>

#include "create/WindowRules.h"
#include "platform/hostlink/HostLink.h"
#include "winapp/Controls.h"
#include "winapp/MainWindow.h"
#include "winapp/WindowProgram.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    // The up-down control, the progress bar and the tooltips; version 6
    // through the program's manifest.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        rimtext::FormServices services;
        services.endsApplication = true;
        // CAD mode reaches the host CAD through its COM automation, on this
        // (the user-interface) thread.
        services.connectHost = [](const std::string& progId) {
            rimtext::HostLinkOptions options;
            options.progId = progId;
            return rimtext::ConnectHostCad(options);
        };
        services.icadProbe = &rimtext::DesktopIntelliCadProbe();
        rimtext::TForm1 form(std::move(services));
        form.Show(showCommand);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab and the dialog keys move through the controls.
            if (form.Handle() != nullptr && IsDialogMessageW(form.Handle(), &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return static_cast<int>(message.wParam);
    } catch (...) {
        // The window could not be made at all.
        const std::wstring text =
            rimtext::Wide(rimtext::HandlerErrorMessage(std::current_exception(), rimtext::OutputMode::Cad));
        MessageBoxW(nullptr, text.c_str(), rimtext::Wide(std::string(rimtext::ApplicationTitle())).c_str(),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}
