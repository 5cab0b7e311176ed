// The process entry: the command line, the checks that it runs on a
// terminal, the terminal's set-up and the estimator.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "estimator/program_flow.hpp"

#ifndef TAX90_VERSION
#define TAX90_VERSION "1.0.0"
#endif

namespace {

// The keys as they work on the screens: most answers are lines, F9 and F10
// type an answer of their own, and a few prompts take a single key.
constexpr const char* HELP =
    "Usage: tax90 [OPTION]\n"
    "Estimate a household's 1990 US federal income tax and the estimated-tax\n"
    "payments still due, line by line along the Form 1040-ES worksheet, on an\n"
    "80x25 colour text screen; the terminal needs at least 80 columns, 25 rows.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Keys:\n"
    "  Every answer is typed after a \"? \" prompt and ended with Enter, except\n"
    "  R or A at \"(R)egular or (A)mended\", Y or N at the closing questions and\n"
    "  any key at the two start screens: these take one key and no Enter.\n"
    "  Filing status: S, J, HOH or MFS (single, married filing jointly, head of\n"
    "  household, married filing separately).\n"
    "  Backspace  remove the last character typed\n"
    "  Esc        clear the answer typed so far\n"
    "  F9         leave: types -1 and Enter in a number field, Q and Enter in\n"
    "             the filing status and at the (R)egular or (A)mended prompt\n"
    "  F10        step back: types -2 and Enter, or E and Enter where F9 types Q\n"
    "  F9 and F10 type after whatever is already typed: press Esc first to\n"
    "  clear a half-typed answer. -1 and -2 typed as amounts leave or step back\n"
    "  too. F9 does nothing at the two try-again questions.\n"
    "\n"
    "Full documentation: man tax90 (from the source tree: man ./doc/tax90.1)\n";

constexpr const char* VERSION = "tax90 " TAX90_VERSION
                                "\n"
                                "Copyright (C) 2026 the tax90 authors\n"
                                "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";

enum class Action { run, help, version, refuse };

struct CommandLine {
    Action action = Action::run;
    std::string complaint;  // with Action::refuse: what was wrong
};

// GNU's conventions: options are read in order and the first one acts;
// operands are set aside until the options are read (the program takes
// none, so any is an extra operand); "--" ends the options; a long option
// may be shortened to any prefix that names it alone.
CommandLine read_command_line(int argc, char** argv) {
    constexpr std::string_view LONG_OPTIONS[] = {"help", "version"};
    const char* operand = nullptr;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || arg == "-" || !arg.starts_with('-')) {
            if (operand == nullptr) operand = argv[i];
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (!arg.starts_with("--")) return {Action::refuse, std::string("invalid option -- '") + arg[1] + "'"};
        const std::string_view name = arg.substr(2, arg.find('=') - 2);
        std::string_view found;
        for (const std::string_view option : LONG_OPTIONS)
            if (!name.empty() && option.starts_with(name)) found = option;
        if (found.empty()) return {Action::refuse, "unrecognized option '" + std::string(arg) + "'"};
        if (name.size() + 2 < arg.size())
            return {Action::refuse, "option '--" + std::string(found) + "' doesn't allow an argument"};
        return {found == "help" ? Action::help : Action::version, {}};
    }
    if (operand != nullptr) return {Action::refuse, "extra operand '" + std::string(operand) + "'"};
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv);
    switch (command_line.action) {
    case Action::help:
        std::fputs(HELP, stdout);
        return 0;
    case Action::version:
        std::fputs(VERSION, stdout);
        return 0;
    case Action::refuse:
        std::fprintf(stderr, "tax90: %s\nTry 'tax90 --help' for more information.\n", command_line.complaint.c_str());
        return 2;
    case Action::run:
        break;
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
