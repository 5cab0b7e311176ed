// Raw mode, the restore on every way out, key reading, frame writing,
// window size and job control on a POSIX terminal.
#include "console/terminal.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/screen.hpp"

namespace tax90 {

namespace {

constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char CTRL_C = '\x03';
constexpr char ESC = '\x1b';
// The longest escape sequence the program writes is far shorter; a cut
// further from its last ESC is taken to lie in text.
constexpr std::size_t LONGEST_SEQUENCE = 32;
// How long a restore from a signal handler waits for the terminal to take
// a piece of its bytes before it gives up on them: a terminal that has
// stopped reading must not keep the program from ending.
constexpr int HANDLER_WRITE_WAIT_MS = 100;
// Room for the restore's bytes: a move and an erase for each of the 25
// rows, and a few more sequences.
constexpr std::size_t RESET_CAPACITY = 512;

// What a signal handler needs to give the terminal back. Written only by
// the TerminalGuard's steps, before the handlers are installed or with the
// restoring signals blocked, and only read by the handlers.
struct RestoreState {
    int in_fd = -1;
    int out_fd = -1;
    int out_flags = 0;  // the file status flags the terminal came with
    termios saved{};
    termios raw{};
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t gone = 0;
    int signal_pipe[2] = {-1, -1};
    // The restore's bytes for the window's size.
    std::array<char, RESET_CAPACITY> reset{};
    volatile std::size_t reset_length = 0;
    // While a frame waits for the terminal: the rest of the escape sequence
    // or character it was cut inside, which a restore writes first.
    const char* volatile tail = nullptr;
    volatile std::size_t tail_length = 0;
};
RestoreState state;

constexpr std::array<int, 9> RESTORING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 4> HELD_WHILE_WRITING = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 3> WATCHED_SIGNALS = {SIGWINCH, SIGTSTP, SIGCONT};

// The reason goes into the message as text: with no descriptor to spare, a
// sanitizer's check of a virtual call (error_category::message) fails on
// its own.
[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// Async-signal-safe: writes through a non-blocking descriptor, waiting up
// to HANDLER_WRITE_WAIT_MS each time the terminal takes nothing. True when
// everything went out.
bool write_briefly(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, HANDLER_WRITE_WAIT_MS) > 0) continue;
        }
        return false;
    }
    return true;
}

// Async-signal-safe (write, poll, fcntl and tcsetattr only): the restore
// from a signal handler. It never blocks for long on a terminal that has
// stopped reading, and completes an escape sequence cut by a waiting frame
// before its own.
void restore_from_handler() {
    if (!state.active) return;
    state.active = 0;
    if (!state.gone) {
        ::fcntl(state.out_fd, F_SETFL, state.out_flags | O_NONBLOCK);
        if (write_briefly(state.out_fd, state.tail, state.tail_length))
            write_briefly(state.out_fd, state.reset.data(), state.reset_length);
        ::fcntl(state.out_fd, F_SETFL, state.out_flags);
    }
    ::tcsetattr(state.in_fd, TCSAFLUSH, &state.saved);
}

extern "C" void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    restore_from_handler();
    // SA_RESETHAND has put back the default action: end by the same signal
    // (at once, or as soon as the interrupted frame lets it through).
    ::raise(sig);
    errno = saved_errno;
}

// Window size and job control are handled by the main loop: the handler
// only notes the signal in the pipe that the loop polls.
extern "C" void on_watched_signal(int sig) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(state.signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

// Holds the restoring signals back; the mask from before is kept for the
// waits that let them through.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : HELD_WHILE_WRITING) sigaddset(&set, sig);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    const sigset_t& old_mask() const { return old_; }

private:
    sigset_t old_{};
};

// The terminal's descriptor made non-blocking for one frame, so that a
// terminal that stops reading leaves the write waiting in ppoll, where
// signals can reach it, and never inside write.
class NonBlocking {
public:
    NonBlocking() { ::fcntl(state.out_fd, F_SETFL, state.out_flags | O_NONBLOCK); }
    ~NonBlocking() { ::fcntl(state.out_fd, F_SETFL, state.out_flags); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;
};

// False when the terminal has gone away.
bool write_whole(std::string_view bytes) {
    const HeldSignals held;
    const NonBlocking non_blocking;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(state.out_fd, bytes.data() + written, bytes.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        state.tail = bytes.data() + written;
        state.tail_length = restore_point(bytes, written) - written;
        pollfd room{state.out_fd, POLLOUT, 0};
        ::ppoll(&room, 1, nullptr, &held.old_mask());
        state.tail_length = 0;
        // A restoring signal came while waiting and gave the terminal back:
        // nothing more may follow its bytes. The signal itself ends the
        // program once it is no longer held.
        if (!state.active) return true;
    }
    return true;
}

// The restore outside a handler: the bytes go out whole (a restoring
// signal meanwhile does the restore itself), then the settings.
void restore() {
    if (!state.active) return;
    if (!state.gone) write_whole(std::string_view(state.reset.data(), state.reset_length));
    if (!state.active) return;
    state.active = 0;
    ::tcsetattr(state.in_fd, TCSAFLUSH, &state.saved);
}

// Raw mode and the cursor hidden; false, with errno set, when the mode
// cannot be set.
bool enter_raw() {
    if (::tcsetattr(state.in_fd, TCSAFLUSH, &state.raw) != 0) return false;
    state.active = 1;
    write_whole(HIDE_CURSOR);
    return true;
}

// The restore's bytes for a window of rows by columns (0: not known): what
// lies outside the screen erased in the default colours, then the cursor
// under the screen, shown. The shell's prompt then comes under the last
// screen, which stays as it is.
std::string reset_bytes(int rows, int columns) {
    std::string bytes = "\x1b[0m";
    if (columns > SCREEN_COLUMNS) {
        for (int row = 1; row <= std::min(rows, SCREEN_ROWS); ++row)
            bytes += "\x1b[" + std::to_string(row) + ";" + std::to_string(SCREEN_COLUMNS + 1) + "H\x1b[K";
    }
    // A window of exactly 25 rows keeps the cursor on its last row: the move
    // stops at the bottom and nothing scrolls.
    if (rows > SCREEN_ROWS) bytes += "\x1b[" + std::to_string(SCREEN_ROWS + 1) + ";1H\x1b[J";
    bytes += "\x1b[" + std::to_string(SCREEN_ROWS + 1) + ";1H\x1b[?25h";
    return bytes;
}

void set_reset_bytes(int rows, int columns) {
    const std::string bytes = reset_bytes(rows, columns);
    const HeldSignals held;
    const std::size_t length = std::min(bytes.size(), state.reset.size());
    std::memcpy(state.reset.data(), bytes.data(), length);
    state.reset_length = length;
}

// ---- The steps of the set-up, each undone by its destructor ----

// The settings to come back to, and the raw ones.
class SavedSettings {
public:
    SavedSettings(int in_fd, int out_fd) {
        termios saved{};
        if (::tcgetattr(in_fd, &saved) != 0) throw std::runtime_error("standard input is not a terminal");
        const int flags = ::fcntl(out_fd, F_GETFL);
        if (flags < 0) fail("cannot read the terminal's file status flags");
        state.in_fd = in_fd;
        state.out_fd = out_fd;
        state.out_flags = flags;
        state.saved = saved;
        state.raw = saved;
        ::cfmakeraw(&state.raw);
        state.raw.c_cc[VMIN] = 1;
        state.raw.c_cc[VTIME] = 0;
        state.gone = 0;
        set_reset_bytes(0, 0);
    }
    ~SavedSettings() { state.in_fd = state.out_fd = -1; }
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;
};

// The restore must also run after a stack overflow: the handlers get a
// stack of their own.
class AlternateStack {
public:
    AlternateStack() {
        stack_t mine{};
        mine.ss_sp = stack_.data();
        mine.ss_size = stack_.size();
        if (::sigaltstack(&mine, &previous_) != 0) fail("cannot set up the stack for signal handlers");
    }
    ~AlternateStack() { ::sigaltstack(&previous_, nullptr); }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    static inline std::array<char, std::size_t{64} * 1024> stack_{};
    stack_t previous_{};
};

// A handler for each signal of a list, except those the program was
// started with ignored: a program started under nohup, or by a supervisor
// that ignores SIGHUP, is not to end when its terminal closes.
class Handlers {
public:
    template <std::size_t N>
    Handlers(const std::array<int, N>& signals, void (*handler)(int), int flags) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigfillset(&action.sa_mask);
        try {
            for (int sig : signals) {
                struct sigaction previous {};
                if (::sigaction(sig, nullptr, &previous) != 0) fail("cannot read a signal's action");
                if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
                if (::sigaction(sig, &action, nullptr) != 0) fail("cannot install a signal handler");
                installed_.push_back({sig, previous});
            }
        } catch (...) {
            put_back();
            throw;
        }
    }
    ~Handlers() { put_back(); }
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

private:
    struct Installed {
        int sig;
        struct sigaction previous;
    };
    void put_back() {
        for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) ::sigaction(it->sig, &it->previous, nullptr);
        installed_.clear();
    }
    std::vector<Installed> installed_;
};

// The pipe through which the watched signals reach the main loop.
class SignalPipe {
public:
    SignalPipe() {
        if (::pipe2(state.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot create the pipe for signals");
    }
    ~SignalPipe() {
        ::close(state.signal_pipe[0]);
        ::close(state.signal_pipe[1]);
        state.signal_pipe[0] = state.signal_pipe[1] = -1;
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
};

class RawMode {
public:
    RawMode() {
        if (!enter_raw()) fail("cannot switch the terminal to raw mode");
    }
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
};

}  // namespace

std::size_t restore_point(std::string_view frame, std::size_t written) {
    std::size_t point = std::min(written, frame.size());
    // Inside an escape sequence: its start is the last ESC before the cut,
    // and it ends at a final byte (CSI) or with the byte after the ESC.
    const std::size_t from = point > LONGEST_SEQUENCE ? point - LONGEST_SEQUENCE : 0;
    for (std::size_t i = point; i > from; --i) {
        if (frame[i - 1] != ESC) continue;
        std::size_t end = i + 1;
        if (i < frame.size() && frame[i] == '[') {
            while (end < frame.size() && (frame[end] < 0x40 || frame[end] > 0x7e)) ++end;
            ++end;
        }
        point = std::max(point, std::min(end, frame.size()));
        break;
    }
    // Inside a UTF-8 character: its continuation bytes go with it.
    while (point < frame.size() && (static_cast<unsigned char>(frame[point]) & 0xC0) == 0x80) ++point;
    return point;
}

bool erases_with_background(std::string_view term, bool in_tmux) {
    constexpr std::array<std::string_view, 12> WITH_BCE = {"xterm", "linux",   "rxvt",  "putty",     "vte",  "gnome",
                                                           "tmux",  "konsole", "kitty", "alacritty", "foot", "ms-terminal"};
    if (in_tmux && term.starts_with("screen")) return true;
    for (std::string_view name : WITH_BCE)
        if (term.starts_with(name)) return true;
    return false;
}

// In the order they are taken, and given back in reverse. The restoring
// handlers come before raw mode, so that no moment is left where the
// terminal is raw and a signal would end the program without a restore.
struct TerminalGuard::Steps {
    Steps(int in_fd, int out_fd) : settings(in_fd, out_fd) {}

    SavedSettings settings;
    AlternateStack stack;
    Handlers restoring{RESTORING_SIGNALS, on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_ONSTACK)};
    SignalPipe pipe;
    Handlers watched{WATCHED_SIGNALS, on_watched_signal, SA_RESTART};
    RawMode raw;
};

TerminalGuard::TerminalGuard(int in_fd, int out_fd) : steps_(std::make_unique<Steps>(in_fd, out_fd)) {}

TerminalGuard::~TerminalGuard() = default;

int TerminalGuard::in_fd() const { return state.in_fd; }

int TerminalGuard::out_fd() const { return state.out_fd; }

int TerminalGuard::signal_fd() const { return state.signal_pipe[0]; }

bool TerminalGuard::write(std::string_view bytes) {
    if (state.gone) return false;
    if (write_whole(bytes)) return true;
    mark_gone();
    return false;
}

void TerminalGuard::mark_gone() { state.gone = 1; }

void TerminalGuard::give_back() { restore(); }

void TerminalGuard::take_again() {
    // A hang-up sends the session leader SIGCONT as well as SIGHUP: with
    // SIGHUP ignored the program comes here on a terminal that is gone,
    // where setting the mode fails with EIO. That is the terminal gone, not
    // a failure to report.
    if (enter_raw()) return;
    if (errno != EIO) fail("cannot switch the terminal to raw mode");
    mark_gone();
    throw TerminalGone{};
}

void TerminalGuard::set_window(int rows, int columns) { set_reset_bytes(rows, columns); }

PosixTerminal::PosixTerminal(TerminalGuard& guard) : guard_(guard) { check_size(); }

void PosixTerminal::terminal_lost() {
    guard_.mark_gone();
    throw TerminalGone{};
}

void PosixTerminal::check_size() {
    winsize size{};
    // A terminal that does not tell its size is taken to be large enough.
    const bool known = ::ioctl(guard_.out_fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    guard_.set_window(known ? size.ws_row : 0, known ? size.ws_col : 0);
    const bool small = known && (size.ws_row < SCREEN_ROWS || size.ws_col < SCREEN_COLUMNS);
    if (small) {
        // Words a user can act on: what is needed, what is there, why a
        // multiplexer's window is a row short, and the way out. The lines are
        // short, so that a narrow window still shows them whole.
        char notice[768];
        const int n = std::snprintf(notice, sizeof notice,
                                    "\x1b[0m\x1b[H\x1b[2J"
                                    "tax90 needs at least %d columns by %d rows;\r\n"
                                    "this window has %d columns by %d rows.\r\n"
                                    "\r\n"
                                    "Make the window larger and tax90 goes on\r\n"
                                    "where it was; keys typed meanwhile wait.\r\n"
                                    "Inside tmux or GNU screen the status line\r\n"
                                    "takes a row: make the terminal one row\r\n"
                                    "taller, or hide the status line.\r\n"
                                    "\r\n"
                                    "Ctrl+C leaves tax90.",
                                    SCREEN_COLUMNS, SCREEN_ROWS, size.ws_col, size.ws_row);
        if (!guard_.write(std::string_view(notice, static_cast<std::size_t>(n)))) terminal_lost();
    }
    const bool was_small = too_small_;
    too_small_ = small;
    if (!small && was_small) frames_.repaint();
}

void PosixTerminal::suspend() {
    // Give the terminal back, stop by the default action, and take it again
    // when continued.
    guard_.give_back();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &default_action, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigset_t old;
    ::sigprocmask(SIG_UNBLOCK, &set, &old);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    resume();
}

void PosixTerminal::resume() {
    guard_.take_again();
    check_size();
    if (!too_small_) frames_.repaint();
}

void PosixTerminal::handle_signals() {
    std::array<unsigned char, 64> signals{};
    bool resize = false, stop = false, cont = false;
    for (;;) {
        const ssize_t n = ::read(guard_.signal_fd(), signals.data(), signals.size());
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = signals[static_cast<std::size_t>(i)];
            resize = resize || sig == SIGWINCH;
            stop = stop || sig == SIGTSTP;
            cont = cont || sig == SIGCONT;
        }
    }
    if (stop) {
        suspend();  // resumes by itself, size check and repaint included
        while (::read(guard_.signal_fd(), signals.data(), signals.size()) > 0) {
            // The SIGCONT that woke us, and anything else meanwhile, is dealt with.
        }
    } else if (cont) {
        resume();  // continued after a stop we did not see coming (SIGSTOP)
    } else if (resize) {
        const bool was_small = too_small_;
        check_size();
        // Any other size change: paint the whole screen again at the top left.
        if (!too_small_ && !was_small) frames_.repaint();
    }
}

ByteSource::Wake PosixTerminal::wait_for_bytes(std::string& bytes, int timeout_ms) {
    std::array<pollfd, 2> fds{pollfd{guard_.in_fd(), POLLIN, 0}, pollfd{guard_.signal_fd(), POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return Wake::timeout;
        if (n > 0 && fds[1].revents != 0) {
            handle_signals();
            return Wake::interrupted;
        }
        // Readable, hung up or a failed poll: the read tells.
        const std::size_t before = bytes.size();
        read_into(bytes);
        // The notice of a window too small offers Ctrl+C as the way out; the
        // keys held until then go with it. Everywhere else Ctrl+C is a key.
        if (too_small_ && bytes.find(CTRL_C, before) != std::string::npos) {
            reader_.discard();
            throw LeftAtNotice{};
        }
        return Wake::bytes;
    }
}

void PosixTerminal::read_into(std::string& bytes) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(guard_.in_fd(), buffer.data(), buffer.size());
        if (n > 0) {
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        terminal_lost();
    }
}

std::optional<KeyCode> PosixTerminal::next_key(bool wait) { return reader_.next_key(*this, wait); }

void PosixTerminal::write(std::string_view bytes) {
    if (too_small_) return;
    if (!guard_.write(bytes)) terminal_lost();
}

}  // namespace tax90
