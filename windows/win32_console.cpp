// The console calls, the saved state and its restore, and the control and
// crash handlers that restore it too.
#include "windows/win32_console.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "console/terminal.hpp"

namespace tax90 {
namespace {

// The console the handlers restore. Set before they are installed.
Win32Console* active_console = nullptr;

BOOL WINAPI on_control(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (active_console != nullptr) active_console->restore();
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    default:
        return FALSE;
    }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    if (active_console != nullptr) active_console->restore();
    ExitProcess(static_cast<UINT>(exception->ExceptionRecord->ExceptionCode));
}

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Locked() { LeaveCriticalSection(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

Win32Console::Win32Console(HANDLE in, HANDLE out) : in_(in), out_(out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleMode(in_, &saved_input_mode_) == 0 || GetConsoleMode(out_, &saved_output_mode_) == 0 ||
        GetConsoleScreenBufferInfo(out_, &info) == 0 || GetConsoleCursorInfo(out_, &saved_cursor_) == 0)
        throw std::runtime_error("standard input and output must be a console");
    saved_attributes_ = info.wAttributes;
    InitializeCriticalSection(&lock_);
    DWORD raw = saved_input_mode_;
    raw &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                               ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    raw |= ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
    SetConsoleMode(in_, raw);
    active_ = true;
    active_console = this;
    SetConsoleCtrlHandler(on_control, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    set_cursor(info.dwCursorPosition.Y, info.dwCursorPosition.X, false);
}

Win32Console::~Win32Console() {
    restore();
    SetConsoleCtrlHandler(on_control, FALSE);
    SetUnhandledExceptionFilter(nullptr);
    active_console = nullptr;
    DeleteCriticalSection(&lock_);
}

void Win32Console::restore() {
    const Locked locked(lock_);
    if (!active_) return;
    active_ = false;
    // Keys typed and not read go nowhere, as on a terminal set back with
    // its input flushed.
    FlushConsoleInputBuffer(in_);
    const ConsoleWindow window = last_window_;
    const int under = screen_row_ + SCREEN_ROWS;
    const int row = window.buffer_rows > 0 ? std::min(under, window.buffer_rows - 1) : under;
    SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(screen_column_), static_cast<SHORT>(row)});
    SetConsoleTextAttribute(out_, saved_attributes_);
    SetConsoleCursorInfo(out_, &saved_cursor_);
    SetConsoleMode(out_, saved_output_mode_);
    SetConsoleMode(in_, saved_input_mode_);
}

ConsoleWindow Win32Console::window() {
    const Locked locked(lock_);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info) != 0) {
        last_window_ = {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right - info.srWindow.Left + 1,
                        info.srWindow.Bottom - info.srWindow.Top + 1, info.dwSize.Y};
    }
    return last_window_;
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
    const Locked locked(lock_);
    if (!active_) return;
    WriteConsoleOutputW(out_, buffer.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region);
}

void Win32Console::set_cursor(int row, int column, bool visible) {
    const Locked locked(lock_);
    if (!active_) return;
    CONSOLE_CURSOR_INFO cursor = saved_cursor_;
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(out_, &cursor);
    if (visible) SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
}

void Win32Console::place_screen(int row, int column) {
    const Locked locked(lock_);
    screen_row_ = row;
    screen_column_ = column;
}

}  // namespace tax90
