// How many bytes the program sends to the terminal: the whole disclaimer
// from the start, and the echo of one character typed into a line-entry
// field (the worksheet's first field, after the introduction).
//
// Run: build with -DTAX90_BENCH=ON, then `<build>/bench/bench_output_bytes`
// (or `cmake --build <build> --target bench`). An optional argument names
// another tax90 binary. Target for the echo: at most 16 bytes; the exit
// status is 1 when it is missed, 2 when the run failed. The echo prints
// "n/a" when no field appears within 5 seconds of the introduction.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench_common.hpp"
#include "console/code_page.hpp"
#include "console/screen.hpp"
#include "support/pty_harness.hpp"

namespace {

using tax90::bench::disclaimer_shown;
using tax90::bench::printable;

using namespace std::chrono_literals;
using tax90::test::PtyProgram;

constexpr std::size_t ECHO_TARGET = 16;
// Long enough for any rest of a frame to arrive.
constexpr auto SETTLE = 200ms;

bool introduction_shown(const PtyProgram& p) {
    return p.row_text(20, 20, 26) == "Press any key to continue." && p.char_at(22, 79) == tax90::CP437_UNICODE[223] &&
           !p.cursor_visible();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : TAX90_PROGRAM;
    try {
        PtyProgram tax90{program};
        if (!tax90.wait_until(disclaimer_shown, 10s)) {
            std::fprintf(stderr, "output_bytes: the disclaimer did not appear within 10 s\n%s", tax90.screen_text().c_str());
            return 2;
        }
        const std::size_t disclaimer = tax90.bytes_received();
        tax90.read_for(SETTLE);
        const std::size_t settled = tax90.bytes_received();
        std::printf("output_bytes:\n");
        std::printf("  disclaimer, start to complete  %zu bytes\n", disclaimer);
        if (settled != disclaimer)
            std::printf("  and %zu more bytes within %lld ms after it\n", settled - disclaimer,
                        static_cast<long long>(SETTLE.count()));

        tax90.send("x");
        if (!tax90.wait_until(introduction_shown, 10s)) {
            std::fprintf(stderr, "output_bytes: the introduction did not appear within 10 s\n%s", tax90.screen_text().c_str());
            return 2;
        }
        tax90.read_for(SETTLE);
        std::printf("  introduction frame             %zu bytes\n", tax90.bytes_received() - settled);

        // A line-entry field is the only time the program shows its cursor.
        tax90.send("x");
        const bool field = tax90.wait_until([](const PtyProgram& p) { return p.cursor_visible(); }, 5s);
        int status = 0;
        if (!field) {
            std::printf("  echo of one typed character    n/a (no line-entry field within 5 s%s)\n",
                        tax90.output_ended() ? "; the program ended" : "");
        } else {
            tax90.read_for(SETTLE);
            const int row = tax90.cursor_row();
            const int column = tax90.cursor_column();
            const std::size_t start = tax90.bytes_received();
            tax90.send("S");
            const bool echoed = tax90.wait_until(
                [&](const PtyProgram& p) {
                    return p.char_at(row, column) == U'S' && (p.cursor_row() != row || p.cursor_column() != column);
                },
                5s);
            tax90.read_for(SETTLE);
            const std::string_view echo = std::string_view(tax90.output()).substr(start);
            if (!echoed) {
                std::printf("  echo of one typed character    n/a (no echo at row %d column %d within 5 s)\n", row, column);
                status = 2;
            } else {
                std::printf("  echo of one typed character    %zu bytes (target at most %zu): %s\n", echo.size(), ECHO_TARGET,
                            printable(echo).c_str());
                if (echo.size() > ECHO_TARGET) status = 1;
            }
        }
        if (!tax90.reaped()) {
            tax90.signal(SIGTERM);
            tax90.wait_exit(5s);
        }
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "output_bytes: %s\n", e.what());
        return 2;
    }
}
