// The command line: the help and version texts, and getopt_long's reading
// of the arguments turned into what the program does.
#include "app/command_line.hpp"

#include <cstdio>
#include <initializer_list>
#include <string>

#include <getopt.h>

#ifndef TAX90_VERSION
#define TAX90_VERSION "1.0.0"
#endif

namespace tax90 {
namespace {

// The keys as they work on the screens: most answers are lines, F9 and F10
// type an answer of their own, and a few prompts take a single key. The
// edition's lines on its documents follow.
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
    "  Filing status: exactly S, J, HOH or MFS, or the same in lower case (single,\n"
    "  married filing jointly, head of household, married filing separately);\n"
    "  any other answer is taken, but sets no deduction and runs no tax schedule.\n"
    "  Amounts: no commas: type 30000; 30,000 reads as 30.\n"
    "  Backspace  remove the last character typed\n"
    "  Esc        clear the answer typed so far\n"
    "  F9         leave: types -1 and Enter in a number field, Q and Enter in\n"
    "             the filing status and at the (R)egular or (A)mended prompt\n"
    "  F10        step back: types -2 and Enter, or E and Enter where F9 types Q\n"
    "  F9 and F10 type after whatever is already typed: press Esc first to\n"
    "  clear a half-typed answer. -1 and -2 typed as amounts leave or step back\n"
    "  too. F9 does nothing at the two try-again questions.\n"
    "\n";

constexpr const char* VERSION = "tax90 " TAX90_VERSION
                                "\n"
                                "Copyright (C) 2026 the tax90 authors\n"
                                "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";

// getopt_long's values for the long options: above every character, so that
// an option given an argument (reported through optopt as its value) is told
// from an invalid short option (reported as its character).
enum : int { OPTION_HELP = 256, OPTION_VERSION };

constexpr option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The help or the version on standard output. A write that fails (a full
// disk, a closed descriptor) is reported, so that a script sees it.
int print(std::initializer_list<const char*> texts) {
    bool written = true;
    for (const char* text : texts) written = written && std::fputs(text, stdout) != EOF;
    if (!written || std::fflush(stdout) != 0) {
        std::fputs("tax90: write error\n", stderr);
        return 1;
    }
    return 0;
}

int refuse(const std::string& complaint) {
    std::fprintf(stderr, "tax90: %s\nTry 'tax90 --help' for more information.\n", complaint.c_str());
    return 2;
}

}  // namespace

std::optional<int> act_on_command_line(int argc, char** argv, const char* documents) {
    // The messages are the program's own, the same on every system, so
    // getopt_long's are turned off.
    opterr = 0;
    const int found = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr);
    switch (found) {
    case -1:
        // No option: what is left after the options (and a "--") is operands.
        if (optind < argc) return refuse("extra operand '" + std::string(argv[optind]) + "'");
        return std::nullopt;
    case OPTION_HELP:
        return print({HELP, documents});
    case OPTION_VERSION:
        return print({VERSION});
    default:
        break;
    }
    if (optopt == OPTION_HELP || optopt == OPTION_VERSION) {
        const char* name = LONG_OPTIONS[optopt - OPTION_HELP].name;
        return refuse("option '--" + std::string(name) + "' doesn't allow an argument");
    }
    if (optopt != 0) return refuse(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
    // An unknown long option: getopt_long has stepped past it.
    return refuse("unrecognized option '" + std::string(argv[optind - 1]) + "'");
}

}  // namespace tax90
