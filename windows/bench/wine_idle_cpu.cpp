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
#include <map>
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

// The CPU time of each process counted, by pid: those of the program's
// session, and the prefix's server.
struct Totals {
    std::map<std::string, long> session;
    std::map<std::string, long> server;
};

Totals totals(long session, const std::string& prefix) {
    Totals t;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const ProcessTimes times = times_of(pid);
        if (times.session == session)
            t.session[pid] = times.ticks;
        else if (is_server_of_prefix(pid, prefix))
            t.server[pid] = times.ticks;
    }
    return t;
}

// The CPU time used between two readings: a process in both counts what it
// used meanwhile, one that started meanwhile all it used. One that ended
// meanwhile took its time with it: such processes are counted in ended,
// so that a figure missing their time says so.
struct Used {
    long ticks = 0;
    int ended = 0;
};

Used used_between(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
    Used used;
    for (const auto& [pid, ticks] : after) {
        const auto earlier = before.find(pid);
        used.ticks += earlier == before.end() ? ticks : ticks - earlier->second;
    }
    for (const auto& [pid, ticks] : before)
        if (after.find(pid) == after.end()) ++used.ended;
    return used;
}

std::string ended_note(const Used& used) {
    if (used.ended == 0) return "";
    return " (and " + std::to_string(used.ended) + " process(es) that ended meanwhile, not counted)";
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
    const Used idle = used_between(idle_before.server, idle_after.server);
    const double idle_ms = static_cast<double>(idle.ticks) * tick_ms;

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

    const Used session_used = used_between(before.session, after.session);
    const Used server_used = used_between(before.server, after.server);
    const double session_ms = static_cast<double>(session_used.ticks) * tick_ms;
    const double server_ms = static_cast<double>(server_used.ticks) * tick_ms;
    std::printf("start to the first screen:            %.0f ms\n", first_screen);
    std::printf("waiting for a key, over %.1f s:\n", seconds);
    std::printf("  tax90.exe and Wine's console (%zu processes): %.0f ms CPU (%.2f%%)%s\n", after.session.size(), session_ms,
                100.0 * session_ms / 1000.0 / seconds, ended_note(session_used).c_str());
    std::printf("  the Wine server:                       %.0f ms CPU (%.2f%%)%s\n", server_ms,
                100.0 * server_ms / 1000.0 / seconds, ended_note(server_used).c_str());
    std::printf("  the Wine server with no program, %.0f s: %.0f ms CPU%s\n", std::chrono::duration<double>(MEASURED).count(),
                idle_ms, ended_note(idle).c_str());
    std::printf("  bytes sent to the terminal meanwhile:  %zu\n", bytes_meanwhile);
    p.send("q\r");
    p.wait_exit(20s);
    return 0;
}
