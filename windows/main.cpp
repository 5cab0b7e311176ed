// The process entry of tax90.exe: the command line, the check that it runs
// in a console, the console's set-up and the estimator.
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <windows.h>

#include "app/command_line.hpp"
#include "console/console.hpp"
#include "console/terminal_ends.hpp"
#include "estimator/program_flow.hpp"
#include "windows/win32_console.hpp"
#include "windows/windows_console.hpp"

namespace {

// The help's last lines: the files that come beside tax90.exe in its zip.
constexpr const char* DOCUMENTS =
    "Full documentation: README.txt and the user's guide, guide.html (open it\n"
    "in a web browser), which come beside tax90.exe in its zip.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = tax90::act_on_command_line(argc, argv, DOCUMENTS)) return *status;
    try {
        tax90::Win32Console host(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
        tax90::WindowsConsole terminal(host);
        tax90::Console console(terminal, terminal);
        terminal.set_repaint([&console] { console.flush(); });
        tax90::run_program(console);
    } catch (const tax90::TerminalGone&) {
        // Nothing more can be shown: end quietly.
    } catch (const std::runtime_error& refused) {
        // Not a console (redirected input or output): nothing was changed.
        std::fprintf(stderr, "tax90: %s\n", refused.what());
        return 1;
    } catch (const tax90::LeftAtNotice&) {
        // Ctrl+C at the notice of a window too small: the notice stays.
    }
    return 0;
}
