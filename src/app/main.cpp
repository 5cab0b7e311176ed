// The process entry: checks that it runs on a terminal, sets the terminal
// up and runs the estimator.
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <unistd.h>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "estimator/program_flow.hpp"

int main() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fputs("tax90: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        std::fputs("tax90: the terminal \"dumb\" cannot address the cursor; a colour terminal is needed\n", stderr);
        return 1;
    }
    try {
        tax90::TerminalGuard guard(STDIN_FILENO, STDOUT_FILENO);
        tax90::PosixTerminal terminal(STDIN_FILENO, STDOUT_FILENO);
        tax90::Console console(terminal, terminal);
        tax90::run_program(console);
    } catch (const tax90::TerminalGone&) {
        return 0;
    }
    return 0;
}
