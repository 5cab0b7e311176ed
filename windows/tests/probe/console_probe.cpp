// A Windows program for the end-to-end tests: it gives its console a
// state of its own (a text attribute, a cursor size and a hidden cursor
// that no program would leave by chance), runs a program (tax90.exe) in the
// same console, and writes to a file the console's state as found before
// and after, the input records left unread in the console, and the
// program's exit code. What the program leaves changed shows there; from a
// pseudo-terminal alone it cannot be seen, since Wine's console keeps the
// terminal raw for as long as it lives.
//
// With --when ROW COLUMN TEXT ACTION after the program it also watches the
// console's screen
// until TEXT stands at (ROW, COLUMN), both from 1, and then acts:
//   modes      writes the console's state as it is then ("during")
//   break      Ctrl+Break, closing the window (close), logging off
//   close      (logoff) or shutting down (shutdown), delivered as the
//   logoff     system delivers a console's control events: a thread started
//   shutdown   in the program at the system's control routine (Wine sends
//              none of them but Ctrl+C itself)
//   crash      starts a thread in the program at an address that holds no
//              code: an access violation in it
//   type=KEYS  puts one key press and release for each character of KEYS
//              (\r for Enter) into the console's input, all at once
// Several actions joined by + are taken one after the other.
// Arguments: the file, the program, the option, then the program's
// arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// Ctrl+C and Ctrl+Break reach every program in the console: this one goes
// on, to report.
BOOL WINAPI go_on(DWORD) { return TRUE; }

// Whether text stands at (row, column) of the window, both from 1.
bool shows(HANDLE out, int row, int column, const std::string& text) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) == 0) return false;
    std::vector<WCHAR> cells(text.size());
    DWORD read = 0;
    const COORD at{static_cast<SHORT>(info.srWindow.Left + column - 1), static_cast<SHORT>(info.srWindow.Top + row - 1)};
    if (ReadConsoleOutputCharacterW(out, cells.data(), static_cast<DWORD>(cells.size()), at, &read) == 0) return false;
    if (read != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (cells[i] != static_cast<WCHAR>(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

void type_keys(HANDLE in, const std::string& keys) {
    std::vector<INPUT_RECORD> records;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        char c = keys[i];
        if (c == '\\' && i + 1 < keys.size() && keys[i + 1] == 'r') {
            c = '\r';
            ++i;
        }
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode =
            c == '\r' ? VK_RETURN : static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c));
        record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(static_cast<unsigned char>(c));
        record.Event.KeyEvent.bKeyDown = TRUE;
        records.push_back(record);
        record.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(record);
    }
    DWORD written = 0;
    WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: console_probe FILE PROGRAM [--when ROW COLUMN TEXT ACTION] [ARGUMENT...]\n", stderr);
        return 2;
    }
    int next = 3;
    int when_row = 0;
    int when_column = 0;
    std::string when_text;
    std::string action;
    if (argc > 7 && std::strcmp(argv[3], "--when") == 0) {
        when_row = std::atoi(argv[4]);
        when_column = std::atoi(argv[5]);
        when_text = argv[6];
        action = argv[7];
        next = 8;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleCtrlHandler(go_on, TRUE);
    SetConsoleTextAttribute(out, 0x1E);
    const CONSOLE_CURSOR_INFO cursor{60, FALSE};
    SetConsoleCursorInfo(out, &cursor);
    const std::string before = state(in, out);

    std::string command = std::string("\"") + argv[2] + "\"";
    for (int i = next; i < argc; ++i) command += std::string(" ") + argv[i];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
        std::fprintf(stderr, "console_probe: cannot start %s\n", argv[2]);
        return 2;
    }
    const std::map<std::string, std::uintptr_t> control_events = {{"break", CTRL_BREAK_EVENT},
                                                                  {"close", CTRL_CLOSE_EVENT},
                                                                  {"logoff", CTRL_LOGOFF_EVENT},
                                                                  {"shutdown", CTRL_SHUTDOWN_EVENT}};
    std::string trigger = "none";
    std::string during;
    if (!action.empty()) {
        // Looked at every 10 ms until the text shows, the program ends or
        // 30 seconds pass.
        trigger = "not seen";
        for (int waited = 0; waited < 3000; ++waited) {
            if (shows(out, when_row, when_column, when_text)) {
                trigger = "seen";
                break;
            }
            if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        }
        for (std::size_t at = 0; trigger == "seen" && at < action.size();) {
            const std::size_t plus = action.find('+', at);
            const std::string step = action.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
            at = plus == std::string::npos ? action.size() : plus + 1;
            if (step == "modes") {
                during = state(in, out);
            } else if (control_events.count(step) != 0) {
                // The system DLLs stand at the same address in every process.
                const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
                    reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
                HANDLE thread = routine == nullptr
                                    ? nullptr
                                    : CreateRemoteThread(process.hProcess, nullptr, 0, routine,
                                                         reinterpret_cast<void*>(control_events.at(step)), 0, nullptr);
                if (thread == nullptr)
                    trigger = "no thread";
                else
                    CloseHandle(thread);
            } else if (step == "crash") {
                const auto nowhere = reinterpret_cast<LPTHREAD_START_ROUTINE>(static_cast<std::uintptr_t>(0x10));
                HANDLE thread = CreateRemoteThread(process.hProcess, nullptr, 0, nowhere, nullptr, 0, nullptr);
                if (thread == nullptr)
                    trigger = "no thread";
                else
                    CloseHandle(thread);
            } else if (step.rfind("type=", 0) == 0) {
                type_keys(in, step.substr(5));
            } else {
                trigger = "unknown action " + step;
            }
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DWORD pending = 0;
    GetNumberOfConsoleInputEvents(in, &pending);
    const std::string after = state(in, out);

    FILE* report = std::fopen(argv[1], "wb");
    if (report == nullptr) return 2;
    std::fprintf(report, "before: %s\nafter: %s\nexit: %#lx\npending: %lu\ntrigger: %s\nduring: %s\n", before.c_str(),
                 after.c_str(), code, pending, trigger.c_str(), during.c_str());
    std::fclose(report);
    return 0;
}
