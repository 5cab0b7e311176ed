// Figures of tax90.exe under Wine on a pseudo-terminal: how long a start
// takes to the first screen, and the CPU time used while it waits for a
// key at the worksheet, by the program with Wine's console (the processes
// of the pty's session) and by the Wine server. Prints figures and sets no
// target. The program is named by TAX90_E2E_PROGRAM, as for the
// end-to-end tests (make windows-bench writes it); WINEPREFIX names the
// prefix whose server is counted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/pty_harness.hpp"

namespace {

using namespace std::chrono_literals;
using tax90::test::Clock;
using tax90::test::PtyProgram;

struct ProcessTimes {
    long session = -1;
    long ticks = 0;  // user and system time, in clock ticks
};

// The session and the CPU time of a process, from /proc/PID/stat.
ProcessTimes times_of(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    ProcessTimes times;
    long utime = 0, stime = 0;
    // After the name: state(3) ppid(4) pgrp(5) session(6) ... utime(14) stime(15).
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 6) times.session = std::stol(field);
        if (number == 14) utime = std::stol(field);
        if (number == 15) stime = std::stol(field);
    }
    times.ticks = utime + stime;
    return times;
}

bool is_server_of_prefix(const std::string& pid, const std::string& prefix) {
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/" + pid + "/exe", error).string();
    if (error || exe.find("wineserver") == std::string::npos) return false;
    std::ifstream environ("/proc/" + pid + "/environ", std::ios::binary);
    const std::string entries((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    return entries.find("WINEPREFIX=" + prefix + '\0') != std::string::npos;
}

struct Totals {
    long session_ticks = 0;
    long server_ticks = 0;
    int session_processes = 0;
};

Totals totals(long session, const std::string& prefix) {
    Totals t;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const ProcessTimes times = times_of(pid);
        if (times.session == session) {
            t.session_ticks += times.ticks;
            ++t.session_processes;
        } else if (is_server_of_prefix(pid, prefix)) {
            t.server_ticks += times.ticks;
        }
    }
    return t;
}

}  // namespace

int main() {
    const char* program = tax90::test::program_under_test("");
    const char* prefix = std::getenv("WINEPREFIX");
    if (*program == '\0' || prefix == nullptr) {
        std::fputs("wine_idle_cpu: TAX90_E2E_PROGRAM and WINEPREFIX must be set\n", stderr);
        return 2;
    }
    const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    constexpr auto MEASURED = 10s;

    // The server's own cost with no program running (Wine's services keep
    // it a little busy), to set the figure below against.
    const Totals idle_before = totals(-2, prefix);
    std::this_thread::sleep_for(MEASURED);
    const Totals idle_after = totals(-2, prefix);
    const double idle_ms = static_cast<double>(idle_after.server_ticks - idle_before.server_ticks) * tick_ms;

    const auto started = Clock::now();
    PtyProgram p(program);
    if (!p.wait_until(tax90::test::shows(10, 30, "DISCLAIMER"), 60s)) {
        std::fputs("wine_idle_cpu: no disclaimer\n", stderr);
        return 1;
    }
    const auto first_screen = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!tax90::test::pass_start_screens(p, 20s)) {
        std::fputs("wine_idle_cpu: no worksheet\n", stderr);
        return 1;
    }
    p.read_for(1s);                // the screen settled
    const long session = p.pid();  // the harness starts the program in a session of its own
    const Totals before = totals(session, prefix);
    const std::size_t bytes = p.bytes_received();
    const auto from = Clock::now();
    p.read_for(MEASURED);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const Totals after = totals(session, prefix);
    const std::size_t bytes_meanwhile = p.bytes_received() - bytes;

    const double session_ms = static_cast<double>(after.session_ticks - before.session_ticks) * tick_ms;
    const double server_ms = static_cast<double>(after.server_ticks - before.server_ticks) * tick_ms;
    std::printf("start to the first screen:            %.0f ms\n", first_screen);
    std::printf("waiting for a key, over %.1f s:\n", seconds);
    std::printf("  tax90.exe and Wine's console (%d processes): %.0f ms CPU (%.2f%%)\n", after.session_processes, session_ms,
                100.0 * session_ms / 1000.0 / seconds);
    std::printf("  the Wine server:                       %.0f ms CPU (%.2f%%)\n", server_ms,
                100.0 * server_ms / 1000.0 / seconds);
    std::printf("  the Wine server with no program, %.0f s: %.0f ms CPU\n", std::chrono::duration<double>(MEASURED).count(),
                idle_ms);
    std::printf("  bytes sent to the terminal meanwhile:  %zu\n", bytes_meanwhile);
    p.send("q\r");
    p.wait_exit(20s);
    return 0;
}
