// The process entry: checks that it runs on a terminal, sets the terminal
// up and runs the estimator.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "estimator/program_flow.hpp"

int main() {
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
        const tax90::TerminalGuard guard(STDIN_FILENO, STDOUT_FILENO);
        tax90::PosixTerminal terminal(STDIN_FILENO, STDOUT_FILENO);
        tax90::Console console(terminal, terminal);
        terminal.set_repaint([&console] {
            console.repaint();
            console.flush();
        });
        tax90::run_program(console);
    } catch (const tax90::TerminalGone&) {
        // Nothing more can be shown: end quietly.
    }
    return 0;
}
