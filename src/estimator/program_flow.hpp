// The program's spine: the start screens, the loop of worksheet passes and
// the ways the program ends.
#pragma once

#include "console/console.hpp"
#include "estimator/screen_toolkit.hpp"

namespace tax90 {

void show_disclaimer(Console& console);
void show_introduction(Console& console);
// Waits for any key, extended keys included; the key is discarded.
void wait_any_key(Console& console);

// The whole run: the start screens, then worksheet passes until one ends
// the program. A fault ends it through the fault report. The console's last
// frame is sent before returning.
void run_program(Console& console);

}  // namespace tax90
