// A Windows program for the end-to-end tests: it gives its console a
// state of its own (a text attribute, a cursor size and a hidden cursor
// that no program would leave by chance), runs tax90.exe in the same
// console, and writes the console's state as found before and after, and
// tax90.exe's exit code, to a file.
// What tax90.exe leaves changed shows there; from a pseudo-terminal alone
// it cannot be seen, since Wine's console keeps the terminal raw for as
// long as it lives. Arguments: the file, tax90.exe, then its arguments.
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::string state(HANDLE in, HANDLE out) {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleMode(in, &input_mode);
    GetConsoleMode(out, &output_mode);
    GetConsoleCursorInfo(out, &cursor);
    GetConsoleScreenBufferInfo(out, &info);
    char text[160];
    std::snprintf(text, sizeof text, "input %#lx output %#lx cursor %lu %s attribute %#x", input_mode, output_mode, cursor.dwSize,
                  cursor.bVisible ? "shown" : "hidden", info.wAttributes);
    return text;
}

// Ctrl+C reaches every program in the console: this one goes on, to report.
BOOL WINAPI go_on(DWORD) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: console_probe FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleCtrlHandler(go_on, TRUE);
    SetConsoleTextAttribute(out, 0x1E);
    const CONSOLE_CURSOR_INFO cursor{60, FALSE};
    SetConsoleCursorInfo(out, &cursor);
    const std::string before = state(in, out);

    std::string command = std::string("\"") + argv[2] + "\"";
    for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
        std::fprintf(stderr, "console_probe: cannot start %s\n", argv[2]);
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string after = state(in, out);

    FILE* report = std::fopen(argv[1], "wb");
    if (report == nullptr) return 2;
    std::fprintf(report, "before: %s\nafter: %s\nexit: %#lx\n", before.c_str(), after.c_str(), code);
    std::fclose(report);
    return 0;
}
