// How quickly the real program answers on a pseudo-terminal: the echo of a
// key typed into a numeric field, the start-up to a complete disclaimer
// (300 starts), and the peak resident memory over a whole regular pass and
// a whole amended pass.
//
// Run: build with -DTAX90_BENCH=ON, then `<build>/bench/bench_latency`
// (or `cmake --build <build> --target bench`). An optional argument names
// another tax90 binary. Targets: echo p99 under 1 ms, start-up p99 under
// 5 ms, peak resident memory under 4 MiB; the exit status is 1 when a
// target is missed, 2 when the run failed. Times are taken from just before
// the key's write to the read that brings the echo (after the emulator has
// taken it in, a few microseconds); percentiles are nearest-rank, and the
// spread is given as the interquartile range (p25 to p75) and as min to max.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench_common.hpp"
#include "console/screen.hpp"
#include "support/pty_harness.hpp"

namespace {

using tax90::bench::disclaimer_shown;
using tax90::test::shows;

using namespace std::chrono_literals;
using tax90::test::Clock;
using tax90::test::PtyProgram;

constexpr int ECHO_KEYS = 1000;
constexpr int START_RUNS = 300;
constexpr double ECHO_P99_TARGET_US = 1000;
constexpr double START_P99_TARGET_US = 5000;
constexpr long PEAK_TARGET_KIB = 4 * 1024;
constexpr auto WAIT = 10s;
constexpr auto ECHO_WAIT = 5s;

void expect(bool held, const char* what, const PtyProgram& p) {
    if (!held) throw std::runtime_error(std::string(what) + " did not appear within the deadline\n" + p.screen_text());
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Summary {
    double min = 0, p25 = 0, median = 0, p75 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles of the samples (not empty).
Summary summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto rank = [&samples](double percent) {
        const auto n = static_cast<double>(samples.size());
        const auto at = static_cast<std::size_t>(std::max(1.0, std::ceil(percent / 100 * n)));
        return samples[at - 1];
    };
    return {samples.front(), rank(25), rank(50), rank(75), rank(99), samples.back()};
}

void print_summary(const char* what, std::size_t count, const Summary& s) {
    std::printf("  %-34s %5zu samples  median %8.1f us  p99 %8.1f us\n", what, count, s.median, s.p99);
    std::printf("  %-34s spread: IQR %.1f-%.1f us (%.1f), min-max %.1f-%.1f us\n", "", s.p25, s.p75, s.p75 - s.p25, s.min, s.max);
}

const char* verdict(bool ok) { return ok ? "PASS" : "FAIL"; }

// Past both start screens to the worksheet's first field.
void to_worksheet(PtyProgram& p) {
    expect(p.wait_until(disclaimer_shown, WAIT), "the disclaimer", p);
    p.send(" ");
    expect(p.wait_until(shows(1, 4, "90KOVRIN Version 1.0"), WAIT), "the introduction", p);
    p.send(" ");
    expect(
        p.wait_until([](const PtyProgram& q) { return q.row_text(1, 25, 16) == "1990 INCOME TAX " && q.cursor_visible(); }, WAIT),
        "the worksheet's first field", p);
}

// A field's prompt "? " just left of the cursor, the cursor shown.
bool at_prompt(const PtyProgram& p) {
    return p.cursor_visible() && p.cursor_column() > 2 && p.char_at(p.cursor_row(), p.cursor_column() - 2) == U'?' &&
           p.char_at(p.cursor_row(), p.cursor_column() - 1) == U' ';
}

// "VmHWM:" and the like from /proc/PID/status, in KiB; nothing when
// missing.
std::optional<long> status_kib(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string name;
        long value = 0;
        if (words >> name >> value && name == key) return value;
    }
    return std::nullopt;
}

struct Memory {
    long disclaimer_rss = 0;  // VmRSS at the disclaimer
    long peak = 0;            // VmHWM at the pass's last question
};

// A whole pass from the start, the peak read at its last question (the
// last wait before the program ends): "Would you like to try another" of a
// regular pass, "WOULD YOU LIKE ANOTHER (Y/N)?" of an amended one with its
// installment rows.
Memory measure_memory(const std::string& program, bool amended) {
    PtyProgram p{program};
    Memory m;
    expect(p.wait_until(disclaimer_shown, WAIT), "the disclaimer", p);
    m.disclaimer_rss = status_kib(p.program_pid(), "VmRSS:").value_or(0);
    p.send(" ");
    expect(p.wait_until(shows(1, 4, "90KOVRIN Version 1.0"), WAIT), "the introduction", p);
    p.send(" ");
    expect(p.wait_until(shows(1, 25, "1990 INCOME TAX "), WAIT), "the worksheet", p);
    p.send("S\r2\r30000\r0\r");
    expect(p.wait_until(shows(10, 2, "(R)egular or (A)mended"), WAIT), "(R)egular or (A)mended", p);
    if (amended) {
        p.send("a");
        expect(p.wait_until(shows(1, 30, " AMENDED ESTIMATE "), WAIT), "the amended screen", p);
        p.send("100\r200\r300\r");
        expect(p.wait_until(shows(11, 3, "Press 4, if not press return.     "), WAIT), "the first date question", p);
        p.send("\r3\r");
        expect(p.wait_until(shows(19, 3, "WOULD YOU LIKE ANOTHER (Y/N)?"), WAIT), "the last question", p);
    } else {
        p.send("R");
        p.send("100\r13.5\r10000\r0\r0\r5000\r1000\r500\r");
        expect(p.wait_until(shows(17, 22, "Press <RETURN> at question mark"), WAIT), "the pause field", p);
        p.send("\r");
        expect(p.wait_until(shows(23, 22, "Would you like to try another (Y or N)"), WAIT), "the try-again question", p);
    }
    const std::optional<long> peak = status_kib(p.program_pid(), "VmHWM:");
    if (!peak) throw std::runtime_error("cannot read VmHWM of pid " + std::to_string(p.program_pid()));
    m.peak = *peak;
    p.send("N");
    const tax90::test::ExitStatus status = p.wait_exit(WAIT);
    if (!status.exited || status.code != 0) throw std::runtime_error("the program ended with " + status.describe());
    return m;
}

struct Echoes {
    std::vector<double> digits;
    std::vector<double> rubouts;
    int row = 0;
    int column = 0;
};

// Digits typed one at a time into the dependents field, each rubbed out
// again with Backspace so the answer never fills.
Echoes measure_echo(const std::string& program) {
    PtyProgram p{program};
    to_worksheet(p);
    const int first_row = p.cursor_row();
    p.send("S\r");
    expect(p.wait_until([first_row](const PtyProgram& q) { return at_prompt(q) && q.cursor_row() != first_row; }, WAIT),
           "the dependents field", p);
    Echoes e;
    e.row = p.cursor_row();
    e.column = p.cursor_column();
    const int row = e.row;
    const int column = e.column;
    Clock::time_point arrived;
    for (int i = 0; i < ECHO_KEYS; ++i) {
        const char32_t digit = U'0' + static_cast<char32_t>(i % 10);
        const Clock::time_point typed = Clock::now();
        p.send(std::string(1, static_cast<char>(digit)));
        const bool echoed = p.wait_until(
            [&](const PtyProgram& q) {
                if (q.char_at(row, column) != digit || q.cursor_column() != column + 1) return false;
                arrived = Clock::now();
                return true;
            },
            ECHO_WAIT);
        expect(echoed, "the echo of a digit", p);
        e.digits.push_back(microseconds(arrived - typed));

        const Clock::time_point rubbed = Clock::now();
        p.send(tax90::test::xterm::BACKSPACE);
        const bool cleared = p.wait_until(
            [&](const PtyProgram& q) {
                if (q.char_at(row, column) != U' ' || q.cursor_column() != column) return false;
                arrived = Clock::now();
                return true;
            },
            ECHO_WAIT);
        expect(cleared, "the echo of Backspace", p);
        e.rubouts.push_back(microseconds(arrived - rubbed));
    }
    p.signal(SIGTERM);
    p.wait_exit(WAIT);
    return e;
}

struct StartUp {
    std::vector<double> to_disclaimer;  // from before openpty and fork
    std::vector<double> to_exec;        // openpty, fork, and exec seen done by the harness
    std::vector<double> after_exec;     // from then to the complete disclaimer
};

StartUp measure_start(const std::string& program) {
    StartUp s;
    for (int run = 0; run < START_RUNS; ++run) {
        const Clock::time_point start = Clock::now();
        PtyProgram p{program};
        const Clock::time_point executed = Clock::now();
        Clock::time_point shown;
        const bool complete = p.wait_until(
            [&shown](const PtyProgram& q) {
                if (!disclaimer_shown(q)) return false;
                shown = Clock::now();
                return true;
            },
            WAIT);
        expect(complete, "the disclaimer", p);
        s.to_disclaimer.push_back(microseconds(shown - start));
        s.to_exec.push_back(microseconds(executed - start));
        s.after_exec.push_back(microseconds(shown - executed));
        p.signal(SIGTERM);
        p.wait_exit(WAIT);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : TAX90_PROGRAM;
    try {
        // First, while no other child has been reaped: ru_maxrss covers the
        // children waited for, so after these two it is the larger peak.
        const Memory regular = measure_memory(program, false);
        const Memory amended = measure_memory(program, true);
        rusage usage{};
        const long maxrss = ::getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : 0;
        const Echoes echoes = measure_echo(program);
        const StartUp start = measure_start(program);

        std::printf("latency: %s\n", program.c_str());
        std::printf(" (a) keystroke to echo, dependents field at row %d column %d:\n", echoes.row, echoes.column);
        const Summary digits = summarise(echoes.digits);
        const Summary rubouts = summarise(echoes.rubouts);
        print_summary("digit echoed", echoes.digits.size(), digits);
        print_summary("Backspace echoed", echoes.rubouts.size(), rubouts);
        const bool echo_ok = digits.p99 < ECHO_P99_TARGET_US;
        std::printf("  target digit echo p99 < %.0f us: %s\n", ECHO_P99_TARGET_US, verdict(echo_ok));

        std::printf(" (b) start-up to the complete disclaimer, %d runs:\n", START_RUNS);
        const Summary started = summarise(start.to_disclaimer);
        print_summary("openpty+fork+exec to disclaimer", start.to_disclaimer.size(), started);
        print_summary("of which until exec seen done", start.to_exec.size(), summarise(start.to_exec));
        print_summary("and from then to disclaimer", start.after_exec.size(), summarise(start.after_exec));
        const bool start_ok = started.p99 < START_P99_TARGET_US;
        std::printf("  target start-up p99 < %.0f us: %s\n", START_P99_TARGET_US, verdict(start_ok));

        std::printf(" (c) resident memory, a whole pass from the start:\n");
        std::printf("  VmRSS at the disclaimer            %6ld KiB\n", regular.disclaimer_rss);
        std::printf("  VmHWM, regular pass                %6ld KiB (%.2f MiB)\n", regular.peak,
                    static_cast<double>(regular.peak) / 1024);
        std::printf("  VmHWM, amended pass                %6ld KiB (%.2f MiB)\n", amended.peak,
                    static_cast<double>(amended.peak) / 1024);
        std::printf("  ru_maxrss, the larger of the two   %6ld KiB\n", maxrss);
        const bool memory_ok = regular.peak < PEAK_TARGET_KIB && amended.peak < PEAK_TARGET_KIB;
        std::printf("  target VmHWM < %ld KiB, both passes: %s\n", PEAK_TARGET_KIB, verdict(memory_ok));
        return echo_ok && start_ok && memory_ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "latency: %s\n", e.what());
        return 2;
    }
}
