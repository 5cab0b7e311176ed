// A Windows program for the end-to-end tests in Wine's own console window:
// it attaches to the console of a running program (tax90.exe, or the cmd it
// was started from) and writes what the console's window shows to a file,
// so that a test reads the window's contents cell by cell rather than from
// a picture of it.
//
// With ROW COLUMN TEXT it first waits (looking every 20 ms, for up to 30
// seconds) until TEXT stands at (ROW, COLUMN) of the window, both from 1.
// The file then holds a line "window LEFT TOP COLUMNS ROWS buffer ROWS",
// the window's rows as text (UTF-8), then the same rows' attributes, two
// hexadecimal digits a cell. Exit status 0 when the text was seen (or none
// was asked for), 1 when it was not, 2 when there is no console to read.
// Arguments: the file, the program's file name, then ROW COLUMN TEXT if
// wanted.
//
// With --started PROGRAM it only waits (looking every 20 ms, for up to 30
// seconds) until a process of that file name runs that started after this
// one, without attaching to its console: status 0 when one does, 1 when
// none did. A reader started
// after that was started after the program, which tax90.exe tells from a
// shell that shares its console.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

namespace {

// The process id of the first process of that file name, 0 for none.
DWORD find_process(const std::wstring& name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, name.c_str()) == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

// When the process was started, in the file time's units; 0 when that
// cannot be read.
ULONGLONG started_at(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process, &created, &exited, &kernel, &user) == 0) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Whether a process of that file name runs that was started after time (a
// program of the same name that has just ended may still be listed).
bool started_after(const std::wstring& name, ULONGLONG time) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name.c_str()) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        found = started_at(process) > time;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

struct Window {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::vector<CHAR_INFO> cells;
    int columns = 0;
    int rows = 0;
};

bool read_window(HANDLE out, Window& window) {
    if (GetConsoleScreenBufferInfo(out, &window.info) == 0) return false;
    const SMALL_RECT& shown = window.info.srWindow;
    window.columns = shown.Right - shown.Left + 1;
    window.rows = shown.Bottom - shown.Top + 1;
    window.cells.assign(static_cast<std::size_t>(window.columns * window.rows), CHAR_INFO{});
    SMALL_RECT region = shown;
    return ReadConsoleOutputW(out, window.cells.data(),
                              COORD{static_cast<SHORT>(window.columns), static_cast<SHORT>(window.rows)}, COORD{0, 0},
                              &region) != 0;
}

std::string row_text(const Window& window, int row) {
    std::wstring wide;
    for (int c = 0; c < window.columns; ++c)
        wide += window.cells[static_cast<std::size_t>(row * window.columns + c)].Char.UnicodeChar;
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), ' ');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

bool shows(const Window& window, int row, int column, const std::string& text) {
    if (row < 1 || row > window.rows || column < 1 || column - 1 + static_cast<int>(text.size()) > window.columns) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const CHAR_INFO& cell = window.cells[static_cast<std::size_t>((row - 1) * window.columns + column - 1) + i];
        if (cell.Char.UnicodeChar != static_cast<WCHAR>(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--started") {
        const std::string name = argv[2];
        const ULONGLONG mine = started_at(GetCurrentProcess());
        for (int tries = 0; tries < 1500; ++tries) {
            if (started_after(std::wstring(name.begin(), name.end()), mine)) return 0;
            Sleep(20);
        }
        return 1;
    }
    if (argc != 3 && argc != 6) {
        std::fputs("usage: console_reader FILE PROGRAM [ROW COLUMN TEXT] | --started PROGRAM\n", stderr);
        return 2;
    }
    const std::string program_name = argv[2];
    const std::wstring program(program_name.begin(), program_name.end());
    const bool waiting = argc == 6;
    const int row = waiting ? std::atoi(argv[3]) : 0;
    const int column = waiting ? std::atoi(argv[4]) : 0;
    const std::string text = waiting ? argv[5] : "";

    FreeConsole();
    Window window;
    bool attached = false;
    bool seen = !waiting;
    for (int tries = 0; tries < 1500; ++tries) {
        if (!attached) {
            const DWORD id = find_process(program);
            attached = id != 0 && AttachConsole(id) != 0;
        }
        if (attached) {
            HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
            const bool read = out != INVALID_HANDLE_VALUE && read_window(out, window);
            if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
            if (read && (!waiting || shows(window, row, column, text))) {
                seen = true;
                break;
            }
            if (!read) {
                FreeConsole();
                attached = false;
            }
        }
        Sleep(20);
    }
    if (attached) FreeConsole();
    if (window.cells.empty()) return 2;

    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) return 2;
    std::fprintf(file, "window %d %d %d %d buffer %d\n", window.info.srWindow.Left, window.info.srWindow.Top, window.columns,
                 window.rows, window.info.dwSize.Y);
    for (int r = 0; r < window.rows; ++r) std::fprintf(file, "%s\n", row_text(window, r).c_str());
    for (int r = 0; r < window.rows; ++r) {
        for (int c = 0; c < window.columns; ++c)
            std::fprintf(file, "%02x", window.cells[static_cast<std::size_t>(r * window.columns + c)].Attributes & 0xFF);
        std::fputc('\n', file);
    }
    std::fclose(file);
    return seen ? 0 : 1;
}
