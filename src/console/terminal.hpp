// The real terminal: raw input decoded into keys, output written in whole
// frames, window size and job control, and the guard that gives the
// terminal back as it was found.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/byte_terminal.hpp"
#include "console/key_reader.hpp"
#include "console/seams.hpp"

namespace tax90 {

// Thrown when the terminal has gone away (end of file or EIO on a read,
// EIO on a write): the program ends at once without writing any more.
struct TerminalGone : std::runtime_error {
    TerminalGone() : std::runtime_error("the terminal has gone away") {}
};

// Thrown when the user leaves with Ctrl+C from the notice of a window too
// small: the program ends as it does after F9, the notice left on the screen.
struct LeftAtNotice {};

// Whether the terminal named by TERM fills erased cells with the current
// background colour: xterm and the terminals that follow it, the Linux
// console, rxvt, PuTTY (terminfo's bce), and tmux, which does so although
// its entries do not say bce. Inside tmux TERM may begin "screen", so
// in_tmux (TMUX set in the environment) takes screen* as tmux. GNU screen
// itself erases with the default background, and an unknown terminal is
// taken not to erase with the colour either: for both, every blank is sent
// as a space.
bool erases_with_background(std::string_view term, bool in_tmux = false);

// Saves the terminal's settings when built and restores them, byte for
// byte, when destroyed; in between the terminal is raw (every key at once,
// no echo, no signal or flow-control keys, no CR/NL translation) and its
// cursor hidden. Restoring puts the cursor at the start of the row under the
// 25 rows of the screen (the last row of a window of 25), resets the
// colours and shows the cursor. While a
// guard lives, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals
// restore the terminal with async-signal-safe calls and then take their
// default action. One guard at a time; neither copied nor moved.
class TerminalGuard {
public:
    // in_fd must be a terminal; throws std::runtime_error otherwise.
    TerminalGuard(int in_fd, int out_fd);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
};

// Keys from a terminal file descriptor, decoded from the bytes it sends (a
// lone Esc is told from the start of a sequence by a short wait, only while
// a sequence is pending); frames rendered as bytes and written with one
// write loop that retries partial writes and interrupted calls. It also
// watches the window size (SIGWINCH) and job control (SIGTSTP, SIGCONT): a
// window smaller than 80 by 25 shows a notice instead of the screen and
// holds the keys until it is large enough, or until Ctrl+C, which throws
// LeftAtNotice; a stop from outside gives the terminal back first; after
// either, the whole screen is painted again. Needs a live TerminalGuard on
// the same descriptors.
class PosixTerminal : public KeySource, public FrameOutput, private ByteSource, private TerminalOutput {
public:
    PosixTerminal(int in_fd, int out_fd);
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    std::optional<KeyCode> next_key(bool wait) override;
    // Sends what changed; while the window is too small nothing is sent.
    void show(const Screen& screen, bool cursor_visible) override { frames_.show(screen, cursor_visible); }
    // Whether the terminal fills erased cells with the current background
    // colour (see erases_with_background).
    void set_background_erase(bool on) { frames_.set_background_erase(on); }
    bool too_small() const { return too_small_; }

private:
    // Waits up to timeout_ms (-1: without limit) for input or a signal and
    // reads what has arrived; the signals that arrived are handled before
    // it returns.
    Wake wait_for_bytes(std::string& bytes, int timeout_ms) override;
    bool holding_keys() const override { return too_small_; }
    void write(std::string_view bytes) override;
    void read_into(std::string& bytes);
    void handle_signals();
    void check_size();
    void suspend();
    void resume();

    int in_fd_;
    int out_fd_;
    KeyReader reader_;
    ByteTerminal frames_{*this};
    bool too_small_ = false;
};

}  // namespace tax90
