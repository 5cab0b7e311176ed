// The real terminal: raw input decoded into keys, output written in whole
// frames, and the guard that gives the terminal back as it was found.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <termios.h>

#include "console/console.hpp"
#include "console/keys.hpp"

namespace tax90 {

// Thrown when the terminal has gone away (end of file or EIO on a read,
// EIO on a write): the program ends at once without writing any more.
struct TerminalGone : std::runtime_error {
    TerminalGone() : std::runtime_error("the terminal has gone away") {}
};

// Saves the terminal's settings when built and restores them, byte for
// byte, when destroyed; in between the terminal is raw (every key at once,
// no echo, no signal or flow-control keys, no CR/NL translation) and its
// cursor hidden. Restoring resets the colours and shows the cursor. While a
// guard lives, termination and crash signals restore the terminal with
// async-signal-safe calls and then take their default action. One guard at
// a time; neither copied nor moved.
class TerminalGuard {
public:
    // in_fd must be a terminal; throws std::runtime_error otherwise.
    TerminalGuard(int in_fd, int out_fd);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Stops the restore from writing anything (the terminal is gone).
    static void terminal_gone();
};

// Keys from a terminal file descriptor, decoded from the bytes it sends; a
// lone Esc is told from the start of a sequence by a short wait for the
// rest. Frames are written with one write loop that retries partial writes
// and interrupted calls.
class PosixTerminal : public KeySource, public TerminalOutput {
public:
    PosixTerminal(int in_fd, int out_fd);
    std::optional<KeyCode> next_key(bool wait) override;
    void write(std::string_view bytes) override;

private:
    // Waits up to timeout_ms (-1: without limit) for input; true when some
    // is there to read.
    bool wait_for_input(int timeout_ms);
    void read_more();

    int in_fd_;
    int out_fd_;
    std::string pending_;
};

}  // namespace tax90
