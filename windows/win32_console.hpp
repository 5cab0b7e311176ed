// The real Windows console behind WindowsConsole: the Win32 console calls,
// the console's state as it was found, given back on every way out, and the
// window of its own that waits for a key before it closes.
#pragma once

#include <vector>

#include <windows.h>

#include "windows/windows_console.hpp"

namespace tax90 {

// Saves the input and output modes, the cursor's size and visibility and
// the text attribute when built, and puts them back when destroyed, with
// the cursor at column 1 of the row under what the program shows (the last
// screen stays). In between the input gives every key at once, unechoed,
// Ctrl+C among them (processed input off), with size events and without
// quick edit (a click would freeze the output).
//
// The saved state lives apart from the object, for the whole run, so that
// the control and crash handlers (which run on threads of their own) can
// give the console back at any moment, even while the object is being
// destroyed. While the program runs, a Ctrl+C the console signals rather
// than gives as a key (Wine's console on a Unix terminal does) becomes the
// key Ctrl+C (code 3), as it is where processed input is off. Ctrl+Break,
// closing the window, logging off and shutting down give the console back
// and end the program with STATUS_CONTROL_C_EXIT, as the system's own
// handler ends an interrupted program; a crash gives it back and ends with
// its exception code; std::terminate gives it back and aborts. The thread
// that builds the object keeps a part of its stack for the crash handler,
// so that a stack overflow still gives the console back.
//
// One at a time; neither copied nor moved. in and out must be a console's
// input and screen buffer: throws std::runtime_error otherwise, having
// changed nothing.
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
    void place_end(int row, int column) override;
    std::uint16_t default_attributes() override;

private:
    HANDLE in_;
    HANDLE out_;
};

// Waits (a second at most) for a control handler that turned Ctrl+C into a
// key to have returned, so that the program never ends under a handler
// still running.
void wait_for_control_handler();

// Whether the console was made for tax90.exe: no program that shares it
// (a cmd, a PowerShell) was started before it. True when tax90.exe was
// started by a double click, from the Start menu or into a terminal's new
// tab. A program that attached to the console after tax90.exe started (a
// tool reading the window) does not count, whenever it attached; a program
// whose start cannot be read counts as one started before.
bool console_is_its_own();

// Whether the console is shown in a window of its own on the screen (the
// console's window, or a terminal's tab): false for the window-less console
// Wine gives a program on a Unix terminal, whose window only takes messages.
bool console_has_window();

// After the console has been given back: "Press any key to close this
// window." on the row under the last screen, then waits for a key (a
// modifier alone, a mouse click or a key released is none). Returns at once
// when the console can no longer be read.
void wait_for_key_to_close();

}  // namespace tax90
