// The process entry: the command line, the checks that it runs on a
// terminal, the terminal's set-up and the estimator.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "estimator/program_flow.hpp"

#ifndef TAX90_VERSION
#define TAX90_VERSION "1.0.0"
#endif

namespace {

constexpr const char* USAGE = "Usage: tax90 [--help | --version]\n";

constexpr const char* HELP =
    "Usage: tax90 [--help | --version]\n"
    "Estimate a household's 1990 US federal income tax and the estimated-tax\n"
    "payments still due, line by line along the Form 1040-ES worksheet, on an\n"
    "80x25 colour text screen.\n"
    "\n"
    "Keys: type each answer after the \"? \" prompt and press Enter.\n"
    "  F9   leave the program at once\n"
    "  F10  step back to the previous field\n"
    "  S, J, HOH, MFS  filing status; R or A after line 6: regular or amended\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The terminal must be at least 80 columns by 25 rows.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (argc == 2 && arg == "--help") {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            std::fputs("tax90 " TAX90_VERSION "\n", stdout);
            return 0;
        }
        const char* bad = (arg == "--help" || arg == "--version") ? argv[2] : argv[1];
        std::fprintf(stderr, "tax90: unrecognized argument '%s'\n%s", bad, USAGE);
        return 2;
    }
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
        console.use_background_erase(term != nullptr && tax90::erases_with_background(term));
        terminal.set_repaint([&console] {
            console.repaint();
            console.flush();
        });
        tax90::run_program(console);
    } catch (const tax90::TerminalGone&) {
        // Nothing more can be shown: end quietly.
    } catch (const tax90::LeftAtNotice&) {
        // Ctrl+C at the notice of a window too small: the notice stays.
    }
    return 0;
}
