// The real Windows console behind WindowsConsole: the Win32 console calls,
// and the guard that gives the console back as it was found on every way
// out.
#pragma once

#include <vector>

#include <windows.h>

#include "windows/windows_console.hpp"

namespace tax90 {

// Saves the input and output modes, the cursor's size and visibility and
// the text attribute when built, and puts them back when destroyed, with
// the cursor at column 1 of the row under the screen (the last screen
// stays). In between the input gives every key at once, unechoed, Ctrl+C
// among them (processed input off), with size events and without quick
// edit (a click would freeze the output). Ctrl+C where the console still
// signals it (under Wine), Ctrl+Break, closing the window, logging off and
// a crash restore the console and end the program with
// STATUS_CONTROL_C_EXIT, as the system's own handler ends an interrupted
// program (a crash with its exception code). One at a time; neither copied
// nor moved. in and out must be a console's input and screen buffer:
// throws std::runtime_error otherwise.
class Win32Console : public ConsoleHost {
public:
    Win32Console(HANDLE in, HANDLE out);
    ~Win32Console() override;
    Win32Console(const Win32Console&) = delete;
    Win32Console& operator=(const Win32Console&) = delete;

    ConsoleWindow window() override;
    void read_input(std::vector<ConsoleInput>& records, bool wait) override;
    void write_cells(int row, int column, std::span<const ConsoleCell> cells) override;
    void set_cursor(int row, int column, bool visible) override;
    void place_screen(int row, int column) override;

    // Gives the console back; later calls do nothing. Safe from the control
    // handler's thread.
    void restore();

private:
    HANDLE in_;
    HANDLE out_;
    DWORD saved_input_mode_ = 0;
    DWORD saved_output_mode_ = 0;
    CONSOLE_CURSOR_INFO saved_cursor_{};
    WORD saved_attributes_ = 7;
    ConsoleWindow last_window_{};
    int screen_row_ = 0;
    int screen_column_ = 0;
    bool active_ = false;
    // Held for each console call, so that the restore from another thread
    // never lands between a frame's calls and the state they leave.
    CRITICAL_SECTION lock_{};
};

}  // namespace tax90
