// The real terminal: raw input decoded into keys, output written in whole
// frames, window size and job control, and the guard that gives the
// terminal back as it was found.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/byte_terminal.hpp"
#include "console/key_reader.hpp"
#include "console/seams.hpp"
#include "console/terminal_ends.hpp"

namespace tax90 {

// Whether the terminal named by TERM fills erased cells with the current
// background colour: xterm and the terminals that follow it, the Linux
// console, rxvt, PuTTY (terminfo's bce), and tmux, which does so although
// its entries do not say bce. Inside tmux TERM may begin "screen", so
// in_tmux (TMUX set in the environment) takes screen* as tmux. GNU screen
// itself erases with the default background, and an unknown terminal is
// taken not to erase with the colour either: for both, every blank is sent
// as a space.
bool erases_with_background(std::string_view term, bool in_tmux = false);

// Where the restore may be written when a frame has been cut after its
// first `written` bytes (0 to frame.size()): `written` itself between escape
// sequences and characters, otherwise the end of the escape sequence or
// UTF-8 character the cut falls inside, so that the restore's own sequences
// never land inside another. Never beyond frame.size().
std::size_t restore_point(std::string_view frame, std::size_t written);

// The one owner of the terminal's state. Built, it has saved the terminal's
// settings and made the terminal raw (every key at once, no echo, no signal
// or flow-control keys, no CR/NL translation) with its cursor hidden;
// destroyed, it gives the terminal back as it was found: what lies outside
// the 80 by 25 screen in a larger window is erased in the terminal's
// default colours, the cursor goes to the start of the row under the 25
// rows of the screen (the last row of a window of 25), the colours are
// reset, the cursor shown and the settings restored byte for byte. While a
// guard lives, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals do the
// same with async-signal-safe calls and then take their default action,
// and SIGWINCH, SIGTSTP and SIGCONT are noted for the PosixTerminal. A
// signal the program was started with ignored stays ignored.
//
// The set-up goes in steps (the signals' own stack, their handlers, the
// pipe that carries the noted signals, raw mode), each undone by itself in
// reverse order; when one fails, those before it are undone and
// std::runtime_error is thrown, its message ending with the reason the
// system gave. One guard at a time; neither copied nor moved.
class TerminalGuard {
public:
    // in_fd must be a terminal; the frames go to out_fd.
    TerminalGuard(int in_fd, int out_fd);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    int in_fd() const;
    int out_fd() const;
    // The descriptor that becomes readable when SIGWINCH, SIGTSTP or SIGCONT
    // has arrived; each reads as one byte, the signal's number.
    int signal_fd() const;
    // Writes bytes whole. The restoring signals wait while bytes go out, so
    // that a restore never lands inside an escape sequence; while the
    // terminal takes no more (a frozen connection) they are let through,
    // and their restore first completes the sequence in progress. Returns
    // false when the terminal has gone away (nothing more is written then,
    // not even by the restore).
    bool write(std::string_view bytes);
    // The terminal has gone away: the restore writes nothing.
    void mark_gone();
    // Gives the terminal back for a stop, and takes it again after it.
    // take_again throws TerminalGone when the terminal has gone away (hung
    // up), std::runtime_error when raw mode cannot be set for another reason.
    void give_back();
    void take_again();
    // The window's size, for what the restore erases outside the screen; 0
    // for a size the terminal does not tell (nothing is then erased).
    void set_window(int rows, int columns);

private:
    struct Steps;
    std::unique_ptr<Steps> steps_;
};

// Keys from a terminal file descriptor, decoded from the bytes it sends (a
// lone Esc is told from the start of a sequence by a short wait, only while
// a sequence is pending); frames rendered as bytes and written with one
// write loop that retries partial writes and interrupted calls. It also
// watches the window size (SIGWINCH) and job control (SIGTSTP, SIGCONT): a
// window smaller than 80 by 25 shows a notice instead of the screen and
// holds the keys until it is large enough, or until Ctrl+C, which throws
// LeftAtNotice; a stop from outside gives the terminal back first; after
// either, the whole screen is painted again. Works on the guard's terminal,
// which must outlive it.
class PosixTerminal : public KeySource, public FrameOutput, private ByteSource, private TerminalOutput {
public:
    explicit PosixTerminal(TerminalGuard& guard);
    ~PosixTerminal() override = default;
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

    [[noreturn]] void terminal_lost();

    TerminalGuard& guard_;
    KeyReader reader_;
    ByteTerminal frames_{*this};
    bool too_small_ = false;
};

}  // namespace tax90
