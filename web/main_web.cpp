// The browser edition's entry: the program on the page's terminal, started
// again, on a fresh console, each time the page asks after it has ended.
#include "browser_terminal.hpp"
#include "console/console.hpp"
#include "estimator/program_flow.hpp"

int main() {
    for (;;) {
        {
            tax90::BrowserTerminal terminal;
            tax90::Console console(terminal, terminal);
            tax90::run_program(console);
        }
        tax90::report_end_and_wait_for_restart();
    }
}
