// The process entry: the command line, the checks that it runs on a
// terminal, the terminal's set-up and the estimator.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include <unistd.h>

#include "app/command_line.hpp"
#include "console/console.hpp"
#include "console/terminal.hpp"
#include "estimator/program_flow.hpp"

namespace {

// The help's last lines: where the man page and the guide are, installed,
// in the sources and in the release tarball.
constexpr const char* DOCUMENTS =
    "Full documentation: man tax90 once installed (man ./doc/tax90.1 in the\n"
    "sources, man ./tax90.1 in the release tarball), and the user's guide,\n"
    "doc/guide.md in the sources, guide.html in the release tarball.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = tax90::act_on_command_line(argc, argv, DOCUMENTS)) return *status;
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        std::fputs("tax90: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        std::fputs("tax90: TERM is \"dumb\"; tax90 needs a terminal with cursor addressing and colours\n", stderr);
        return 1;
    }
    try {
        tax90::TerminalGuard guard(STDIN_FILENO, STDOUT_FILENO);
        tax90::PosixTerminal terminal(guard);
        const char* tmux = std::getenv("TMUX");
        terminal.set_background_erase(term != nullptr && tax90::erases_with_background(term, tmux != nullptr && *tmux != '\0'));
        tax90::Console console(terminal, terminal);
        tax90::run_program(console);
    } catch (const tax90::TerminalGone&) {
        // Nothing more can be shown: end quietly.
    } catch (const tax90::LeftAtNotice&) {
        // Ctrl+C at the notice of a window too small: the notice stays.
    } catch (const std::exception& failure) {
        // A set-up step that failed (its earlier steps undone), or anything
        // else the program cannot go on from: the guard has given the
        // terminal back by now, so the reason comes under the last screen.
        std::fprintf(stderr, "tax90: %s\n", failure.what());
        return 1;
    }
    return 0;
}
