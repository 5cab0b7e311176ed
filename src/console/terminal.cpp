// Raw mode, the restore on every way out, key reading and frame writing on
// a POSIX terminal.
#include "console/terminal.hpp"

#include <array>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

#include "console/key_decoder.hpp"

namespace tax90 {

namespace {

constexpr char RESET_BYTES[] = "\x1b[0m\x1b[?25h";
constexpr char HIDE_CURSOR[] = "\x1b[?25l";

// What a signal handler needs to give the terminal back. Written before the
// handlers are installed and only read by them.
struct RestoreState {
    int in_fd = -1;
    int out_fd = -1;
    termios saved{};
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t gone = 0;
};
RestoreState restore_state;

constexpr std::array<int, 9> RESTORING_SIGNALS = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, RESTORING_SIGNALS.size()> previous_actions{};

// Async-signal-safe: write and tcsetattr only.
void restore_terminal() {
    if (!restore_state.active) return;
    restore_state.active = 0;
    if (!restore_state.gone) {
        const char* p = RESET_BYTES;
        std::size_t left = sizeof RESET_BYTES - 1;
        while (left > 0) {
            const ssize_t n = ::write(restore_state.out_fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    ::tcsetattr(restore_state.in_fd, TCSAFLUSH, &restore_state.saved);
}

extern "C" void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    // SA_RESETHAND has put back the default action: end by the same signal.
    ::raise(sig);
    errno = saved_errno;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        TerminalGuard::terminal_gone();
        throw TerminalGone{};
    }
}

}  // namespace

TerminalGuard::TerminalGuard(int in_fd, int out_fd) {
    termios saved{};
    if (::tcgetattr(in_fd, &saved) != 0) throw std::runtime_error("standard input is not a terminal");
    restore_state.in_fd = in_fd;
    restore_state.out_fd = out_fd;
    restore_state.saved = saved;
    restore_state.gone = 0;

    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&action.sa_mask);
    for (std::size_t i = 0; i < RESTORING_SIGNALS.size(); ++i)
        ::sigaction(RESTORING_SIGNALS[i], &action, &previous_actions[i]);

    restore_state.active = 1;
    ::tcsetattr(in_fd, TCSAFLUSH, &raw);
    write_all(out_fd, HIDE_CURSOR);
}

TerminalGuard::~TerminalGuard() {
    restore_terminal();
    for (std::size_t i = 0; i < RESTORING_SIGNALS.size(); ++i)
        ::sigaction(RESTORING_SIGNALS[i], &previous_actions[i], nullptr);
}

void TerminalGuard::terminal_gone() { restore_state.gone = 1; }

PosixTerminal::PosixTerminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

bool PosixTerminal::wait_for_input(int timeout_ms) {
    pollfd p{in_fd_, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeout_ms);
        if (n > 0) return true;  // readable, or hung up: the read tells
        if (n == 0) return false;
        if (errno != EINTR) return true;
    }
}

void PosixTerminal::read_more() {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(in_fd_, buffer.data(), buffer.size());
        if (n > 0) {
            pending_.append(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        TerminalGuard::terminal_gone();
        throw TerminalGone{};
    }
}

std::optional<KeyCode> PosixTerminal::next_key(bool wait) {
    for (;;) {
        if (!pending_.empty()) {
            DecodedKey decoded = decode_key(pending_, true);
            if (decoded.status == DecodedKey::Status::need_more) {
                // The rest of a sequence, or a lone Esc: wait briefly only now.
                if (wait_for_input(ESCAPE_WAIT_MS)) {
                    read_more();
                    continue;
                }
                decoded = decode_key(pending_, false);
            }
            pending_.erase(0, decoded.length);
            if (decoded.status == DecodedKey::Status::key) return decoded.key;
            continue;
        }
        if (!wait_for_input(wait ? -1 : 0)) return std::nullopt;
        read_more();
    }
}

void PosixTerminal::write(std::string_view bytes) {
    if (restore_state.gone) return;
    write_all(out_fd_, bytes);
}

}  // namespace tax90
