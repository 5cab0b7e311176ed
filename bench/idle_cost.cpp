// What the program costs while it waits for a key: CPU ticks and context
// switches of the process over 2 seconds at the disclaimer (cursor hidden,
// a wait for any key) and 2 seconds at a typing field (the worksheet's
// dependents field, a numeric entry with the cursor shown).
//
// Run: build with -DTAX90_BENCH=ON, then `<build>/bench/bench_idle_cost`
// (or `cmake --build <build> --target bench`). An optional argument names
// another tax90 binary. Target, at each: 0 ticks and at most 1 wake-up; the
// exit status is 1 when the target is missed, 2 when the run failed.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <stdexcept>

#include "bench_common.hpp"
#include "console/screen.hpp"
#include "support/pty_harness.hpp"

namespace {

using tax90::bench::disclaimer_shown;
using tax90::test::shows;

using namespace std::chrono_literals;
using tax90::test::PtyProgram;

constexpr auto IDLE_SPELL = 2s;

struct ProcessCost {
    long long ticks = 0;  // utime + stime, in clock ticks
    long long voluntary = 0;
    long long involuntary = 0;
};

bool read_cost(pid_t pid, ProcessCost& cost) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    std::ifstream stat(dir + "stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name in parentheses may hold spaces: count fields after
    // its closing parenthesis, where field 3 (the state) begins.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stoll(field);
        if (n == 15) stime = std::stoll(field);
    }
    cost.ticks = utime + stime;

    std::ifstream status(dir + "status");
    bool have_voluntary = false;
    bool have_involuntary = false;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string key;
        long long value = 0;
        words >> key >> value;
        if (key == "voluntary_ctxt_switches:") {
            cost.voluntary = value;
            have_voluntary = true;
        } else if (key == "nonvoluntary_ctxt_switches:") {
            cost.involuntary = value;
            have_involuntary = true;
        }
    }
    return have_voluntary && have_involuntary;
}

// Watches the program over IDLE_SPELL where it waits and prints its cost;
// true when within the target.
bool measure_idle(PtyProgram& tax90, const char* where) {
    ProcessCost before;
    ProcessCost after;
    if (!read_cost(tax90.pid(), before)) throw std::runtime_error("cannot read /proc for pid " + std::to_string(tax90.pid()));
    const std::size_t bytes_before = tax90.bytes_received();
    tax90.read_for(IDLE_SPELL);
    if (!read_cost(tax90.pid(), after)) throw std::runtime_error(std::string("the program ended while idle at ") + where);
    const long long ticks = after.ticks - before.ticks;
    const long long voluntary = after.voluntary - before.voluntary;
    const long long involuntary = after.involuntary - before.involuntary;
    std::printf("  %lld s at %s\n", static_cast<long long>(IDLE_SPELL.count()), where);
    std::printf("    cpu ticks (utime+stime)     %lld   (target 0)\n", ticks);
    std::printf("    voluntary context switches  %lld\n", voluntary);
    std::printf("    involuntary                 %lld\n", involuntary);
    std::printf("    wake-ups in all             %lld   (target at most 1)\n", voluntary + involuntary);
    std::printf("    bytes written while idle    %zu\n", tax90.bytes_received() - bytes_before);
    return ticks == 0 && voluntary + involuntary <= 1;
}

void expect(bool held, const char* what, const PtyProgram& p) {
    if (!held) throw std::runtime_error(std::string(what) + " did not appear within 10 s\n" + p.screen_text());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : TAX90_PROGRAM;
    try {
        PtyProgram tax90{program};
        expect(tax90.wait_until(disclaimer_shown, 10s), "the disclaimer", tax90);
        std::printf("idle_cost:\n");
        const bool at_disclaimer = measure_idle(tax90, "the disclaimer");
        tax90.send(" ");
        expect(tax90.wait_until(shows(1, 4, "90KOVRIN Version 1.0"), 10s), "the introduction", tax90);
        tax90.send(" ");
        expect(tax90.wait_until(shows(1, 25, "1990 INCOME TAX "), 10s), "the worksheet", tax90);
        tax90.send("S\r");
        expect(tax90.wait_until(
                   [](const PtyProgram& p) {
                       return p.row_text(3, 30, 2) == "? " && p.cursor_visible() && p.cursor_row() == 3 &&
                              p.cursor_column() == 32;
                   },
                   10s),
               "the dependents field", tax90);
        tax90.read_for(100ms);  // the rest of the frame, if any
        const bool at_field = measure_idle(tax90, "the dependents field (row 3 column 32, cursor shown)");
        tax90.signal(SIGTERM);
        tax90.wait_exit(5s);
        return at_disclaimer && at_field ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "idle_cost: %s\n", e.what());
        return 2;
    }
}
