// The console's set-up around the program, the exceptions that end it and
// the wait for a key in a window of its own.
#include "windows/windows_main.hpp"

#include <cstdio>
#include <exception>

#include <windows.h>

#include "console/terminal_ends.hpp"
#include "windows/win32_console.hpp"
#include "windows/windows_console.hpp"

namespace tax90 {

int run_in_console(void (*program)(Console&)) {
    // Asked first: a program attaching to the console later (a screen
    // reader's probe, say) must not change the answer.
    const bool its_own = console_is_its_own();
    bool hold = false;
    int status = 0;
    try {
        Win32Console host(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
        hold = its_own;
        WindowsConsole terminal(host);
        Console console(terminal, terminal);
        terminal.set_repaint([&console] { console.flush(); });
        program(console);
    } catch (const TerminalGone&) {
        // Nothing more can be shown: end quietly.
        hold = false;
    } catch (const LeftAtNotice&) {
        // Ctrl+C at the notice of a window too small: the notice stays.
    } catch (const std::exception& failure) {
        // The console is given back by now, the cursor under the screen.
        std::fprintf(stderr, "tax90: %s\n", failure.what());
        std::fflush(stderr);
        status = 1;
    }
    if (hold && console_has_window()) wait_for_key_to_close();
    wait_for_control_handler();
    return status;
}

}  // namespace tax90
