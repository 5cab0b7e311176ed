// The console calls, the state saved at the start and its restore, the
// control, crash and terminate handlers that restore it too, and the wait
// for a key in a window of the program's own.
#include "windows/win32_console.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "console/terminal_ends.hpp"

namespace tax90 {
namespace {

// The stack kept back on the main thread for the crash handler: room for
// the console calls of the restore after a stack overflow.
constexpr ULONG CRASH_HANDLER_STACK = 64 * 1024;

// The console as found and the program's hold on it: one for the whole run
// and never destroyed, so that a handler finds it whole whenever it runs.
// Every member is read and written with lock held.
struct ConsoleState {
    SRWLOCK lock = SRWLOCK_INIT;
    std::atomic<DWORD> owner{0};  // the thread holding lock, 0 for none
    bool handlers_installed = false;
    bool in_use = false;  // from the set-up until the console is given back
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attributes = 7;
    ConsoleWindow window{};  // as last asked for
    int end_row = 0;
    int end_column = 0;
    // The thread that last turned Ctrl+C into a key, waited for at the end.
    HANDLE control_thread = nullptr;
};

ConsoleState state;

// Holds the state's lock. A thread that holds it already goes on with it:
// the crash handler, run on the thread that crashed inside a console call.
class Held {
public:
    Held() {
        const DWORD self = GetCurrentThreadId();
        if (state.owner.load() == self) return;
        AcquireSRWLockExclusive(&state.lock);
        state.owner.store(self);
        taken_ = true;
    }
    ~Held() {
        if (!taken_) return;
        state.owner.store(0);
        ReleaseSRWLockExclusive(&state.lock);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    bool taken_ = false;
};

// Gives the console back as it was found, once; later calls do nothing.
void give_back() {
    const Held held;
    if (!state.in_use) return;
    state.in_use = false;
    // Keys typed and not read go nowhere, as on a terminal set back with
    // its input flushed.
    FlushConsoleInputBuffer(state.in);
    const int last_row = state.window.buffer_rows - 1;
    const int row = last_row >= 0 ? std::min(state.end_row, last_row) : state.end_row;
    SetConsoleCursorPosition(state.out, COORD{static_cast<SHORT>(state.end_column), static_cast<SHORT>(row)});
    SetConsoleTextAttribute(state.out, state.attributes);
    SetConsoleCursorInfo(state.out, &state.cursor);
    SetConsoleMode(state.out, state.output_mode);
    SetConsoleMode(state.in, state.input_mode);
}

// Ctrl+C as the key a console with processed input off gives for it; false
// when the program no longer holds the console.
bool queue_ctrl_c() {
    const Held held;
    if (!state.in_use) return false;
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'C';
    record.Event.KeyEvent.wVirtualScanCode = 0x2E;
    record.Event.KeyEvent.uChar.UnicodeChar = 3;
    record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    WriteConsoleInputW(state.in, &record, 1, &written);
    // The key may end the program (at the notice of a window too small)
    // before this thread is done: the end waits for it, since Wine breaks
    // off a thread still running when its process ends with a fault of its
    // own ("wine client error") and status 1.
    HANDLE thread = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0) != 0) {
        if (state.control_thread != nullptr) CloseHandle(state.control_thread);
        state.control_thread = thread;
    }
    return true;
}

BOOL WINAPI on_control(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        // Once the console is given back (or before it is taken), the
        // system's own handler ends the program.
        return queue_ctrl_c() ? TRUE : FALSE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        give_back();
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    default:
        return FALSE;
    }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    give_back();
    ExitProcess(static_cast<UINT>(exception->ExceptionRecord->ExceptionCode));
}

[[noreturn]] void on_terminate() {
    give_back();
    std::abort();
}

}  // namespace

Win32Console::Win32Console(HANDLE in, HANDLE out) : in_(in), out_(out) {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleMode(in_, &input_mode) == 0 || GetConsoleMode(out_, &output_mode) == 0 ||
        GetConsoleScreenBufferInfo(out_, &info) == 0 || GetConsoleCursorInfo(out_, &cursor) == 0)
        throw std::runtime_error("standard input and output must be a console");
    ULONG reserve = CRASH_HANDLER_STACK;
    SetThreadStackGuarantee(&reserve);
    {
        const Held held;
        state.in = in_;
        state.out = out_;
        state.input_mode = input_mode;
        state.output_mode = output_mode;
        state.cursor = cursor;
        state.attributes = info.wAttributes;
        state.window = {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right - info.srWindow.Left + 1,
                        info.srWindow.Bottom - info.srWindow.Top + 1, info.dwSize.Y};
        state.end_row = info.dwCursorPosition.Y;
        state.end_column = 0;
        state.in_use = true;
        // Installed once and left in place: after the end they find the
        // console given back and do nothing more with it.
        if (!state.handlers_installed) {
            SetConsoleCtrlHandler(on_control, TRUE);
            SetUnhandledExceptionFilter(on_crash);
            std::set_terminate(on_terminate);
            state.handlers_installed = true;
        }
    }
    DWORD raw = input_mode;
    raw &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                               ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    raw |= ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
    SetConsoleMode(in_, raw);
    set_cursor(info.dwCursorPosition.Y, info.dwCursorPosition.X, false);
}

Win32Console::~Win32Console() { give_back(); }

ConsoleWindow Win32Console::window() {
    const Held held;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info) != 0) {
        state.window = {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right - info.srWindow.Left + 1,
                        info.srWindow.Bottom - info.srWindow.Top + 1, info.dwSize.Y};
    }
    return state.window;
}

void Win32Console::read_input(std::vector<ConsoleInput>& records, bool wait) {
    std::array<INPUT_RECORD, 128> buffer{};
    for (;;) {
        if (wait && WaitForSingleObject(in_, INFINITE) == WAIT_FAILED) throw TerminalGone{};
        DWORD waiting = 0;
        if (GetNumberOfConsoleInputEvents(in_, &waiting) == 0) throw TerminalGone{};
        if (waiting == 0) {
            if (wait) continue;
            return;
        }
        DWORD read = 0;
        if (ReadConsoleInputW(in_, buffer.data(), std::min<DWORD>(waiting, buffer.size()), &read) == 0) throw TerminalGone{};
        for (DWORD i = 0; i < read; ++i) {
            const INPUT_RECORD& record = buffer[i];
            ConsoleInput input;
            if (record.EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
                input.kind = ConsoleInput::Kind::key;
                input.key = {key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode,
                             static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                input.kind = ConsoleInput::Kind::window_size;
            }
            records.push_back(input);
        }
        return;
    }
}

void Win32Console::write_cells(int row, int column, std::span<const ConsoleCell> cells) {
    // A row of the notice is as wide as the window, which may be wider than
    // the screen.
    std::vector<CHAR_INFO> buffer(cells.size());
    const std::size_t count = cells.size();
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].character);
        buffer[i].Attributes = cells[i].attributes;
    }
    SMALL_RECT region{static_cast<SHORT>(column), static_cast<SHORT>(row),
                      static_cast<SHORT>(column + static_cast<int>(count) - 1), static_cast<SHORT>(row)};
    const Held held;
    if (!state.in_use) return;
    WriteConsoleOutputW(out_, buffer.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region);
}

void Win32Console::set_cursor(int row, int column, bool visible) {
    const Held held;
    if (!state.in_use) return;
    CONSOLE_CURSOR_INFO cursor = state.cursor;
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(out_, &cursor);
    if (visible) SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
}

void Win32Console::place_end(int row, int column) {
    const Held held;
    state.end_row = row;
    state.end_column = column;
}

std::uint16_t Win32Console::default_attributes() {
    const Held held;
    return state.attributes;
}

void wait_for_control_handler() {
    HANDLE thread = nullptr;
    {
        const Held held;
        std::swap(thread, state.control_thread);
    }
    if (thread == nullptr) return;
    // The handler returns at once: a second is room enough on a slow
    // machine, and the end never hangs on it.
    WaitForSingleObject(thread, 1000);
    CloseHandle(thread);
}

namespace {

// When the process was started; false when that cannot be read.
bool started_at(HANDLE process, ULARGE_INTEGER& start) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process, &created, &exited, &kernel, &user) == 0) return false;
    start.LowPart = created.dwLowDateTime;
    start.HighPart = created.dwHighDateTime;
    return true;
}

}  // namespace

bool console_is_its_own() {
    std::array<DWORD, 16> processes{};
    const DWORD count = GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
    if (count == 0 || count > processes.size()) return false;
    ULARGE_INTEGER mine{};
    if (!started_at(GetCurrentProcess(), mine)) return false;
    const DWORD self = GetCurrentProcessId();
    for (DWORD i = 0; i < count; ++i) {
        if (processes[i] == self) continue;
        // The shell a console was made for starts before the programs it
        // runs; a program that attached to the console later starts after.
        HANDLE other = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processes[i]);
        if (other == nullptr) return false;
        ULARGE_INTEGER theirs{};
        const bool known = started_at(other, theirs);
        CloseHandle(other);
        if (!known || theirs.QuadPart <= mine.QuadPart) return false;
    }
    return true;
}

bool console_has_window() {
    const HWND window = GetConsoleWindow();
    if (window == nullptr) return false;
    // Wine's console on a Unix terminal has a message-only window, whose
    // parent is no desktop; a console's window and a terminal's pseudo
    // window are top-level windows. user32 is looked up only here, so that
    // the program itself needs no more than KERNEL32.
    const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (user32 == nullptr) return true;
    using GetAncestorCall = HWND(WINAPI*)(HWND, UINT);
    using GetDesktopWindowCall = HWND(WINAPI*)();
    constexpr UINT PARENT = 1;  // GA_PARENT
    const auto get_ancestor =
        reinterpret_cast<GetAncestorCall>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetAncestor")));
    const auto get_desktop_window =
        reinterpret_cast<GetDesktopWindowCall>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDesktopWindow")));
    if (get_ancestor == nullptr || get_desktop_window == nullptr) return true;
    return get_ancestor(window, PARENT) == get_desktop_window();
}

void wait_for_key_to_close() {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    int end_row = 0;
    {
        const Held held;
        in = state.in;
        out = state.out;
        end_row = state.end_row;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (in == nullptr || GetConsoleScreenBufferInfo(out, &info) == 0) return;
    std::wstring line = L"Press any key to close this window.";
    // Where the buffer ends with the screen, the cursor was left on the
    // screen's last row: a new line first, which moves the screen up a row.
    // After a message the cursor is already on a row of its own.
    if (info.dwCursorPosition.X != 0 || info.dwCursorPosition.Y < end_row) line.insert(0, L"\n");
    DWORD written = 0;
    WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (ReadConsoleInputW(in, &record, 1, &read) == 0 || read == 0) return;
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (key_from_event({key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode,
                            static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState}))
            return;
    }
}

}  // namespace tax90
