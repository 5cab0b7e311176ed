// tax90.exe's run in its console, apart from the process entry so that a
// test program can run through the same set-up and every way out.
#pragma once

#include "console/console.hpp"

namespace tax90 {

// Runs program on the console of the standard input and output and
// returns the exit status: 0 after an ordinary end, 1 after a failure,
// whose message goes to standard error as "tax90: <what went wrong>".
// Input or output that is not a console is such a failure, before anything
// is changed. Every way out gives the console back (see Win32Console); when
// tax90.exe has its console and a window to itself (started by a double
// click, say), every end but a console gone away waits for a key under the
// last screen before the window closes.
int run_in_console(void (*program)(Console&));

}  // namespace tax90
