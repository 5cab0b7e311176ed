// The command line every edition that has one reads: --help, --version and
// the refusal of anything else, read with getopt_long.
#pragma once

#include <optional>

namespace tax90 {

// Reads the arguments options first, then operands: the first
// option read is the one that acts, "--" ends the options, and a long option
// may be shortened to any prefix that names it alone. --help and --version
// print to standard output and give status 0; the help ends with DOCUMENTS,
// the edition's own lines on where its full documentation is. A text that
// cannot be written gives status 1 with "tax90: write error" on standard
// error. Anything else (an unknown option, an option with an argument, any
// operand, since the program takes none) is refused on standard error with
// status 2. Returns the status to exit with, or nothing when the program is
// to run. Reads getopt's globals, so it is called once.
std::optional<int> act_on_command_line(int argc, char** argv, const char* documents);

}  // namespace tax90
