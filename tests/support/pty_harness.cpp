// The pty harness: openpty, fork and exec with the slave as controlling
// terminal, output read with poll() into libvterm, waits with deadlines.
#include "support/pty_harness.hpp"

#include "console/code_page.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

extern char** environ;

namespace tax90::test {

namespace {

// PC palette number of each ANSI colour index 0-15 (the SGR 30-37 order is
// black red green yellow blue magenta cyan white; the PC order swaps red
// with blue and yellow with cyan). The table is its own inverse.
constexpr int PC_OF_ANSI[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The message that send() throws spells this limit out in words, so change both together.
constexpr auto SEND_LIMIT = std::chrono::seconds(5);
// Without a pidfd the child's end is looked for this often.
constexpr int REAP_POLL_MS = 10;

// Reads errno at the moment of the call, so it must come before any close() or other call that
// could overwrite it.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Zero once the deadline has passed, so that poll() only looks and does not block. The cap of one
// hour (3,600,000 ms) keeps the value within an int.
int poll_timeout_ms(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Round up, so that a wait never ends just short of its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1000 * 60 * 60));
}

// Gives -1 for the default colour, for a direct RGB colour and for an index above 15. The caller
// works out is_default, because libvterm marks default foreground and default background
// separately. Example: SGR 31 sets index 1, which becomes PC colour 4.
int pc_colour(const VTermColor& c, bool is_default) {
    if (is_default || !VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx >= 16) return -1;
    return PC_OF_ANSI[c.indexed.idx];
}

// An entry without '=' is returned whole, since find() then gives npos.
std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// Functions that libvterm calls while it takes in bytes. The user pointer is the PtyProgram
// registered in the constructor, so that object must stay at the same address for as long as its
// vt_ exists.
struct PtyCallbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyProgram*>(user)->cursor_visible_ = value->boolean != 0;
        return 1;
    }
    // The terminal's own answers (to status queries) go back to the
    // program as a real terminal's would; lost if the pty is full.
    static void output(const char* bytes, std::size_t length, void* user) {
        const int fd = static_cast<PtyProgram*>(user)->master_;
        while (length > 0) {
            const ssize_t n = ::write(fd, bytes, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes += n;
            length -= static_cast<std::size_t>(n);
        }
    }
    static const VTermScreenCallbacks SCREEN;
};

// Value-initialised first, so that the callbacks not set here are null, which libvterm skips.
const VTermScreenCallbacks PtyCallbacks::SCREEN = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &PtyCallbacks::settermprop;
    return callbacks;
}();

std::string ExitStatus::describe() const {
    if (timed_out) return "still running";
    if (exited) return "exit " + std::to_string(code);
    if (signalled) return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    return "unknown";
}

// Compared field by field and not as raw memory, where padding could differ. The result is empty
// when nothing differs, so a test can compare it with an empty string and print it on failure.
std::string termios_differences(const termios& before, const termios& after) {
    std::string out;
    auto field = [&out](const char* name, unsigned long a, unsigned long b) {
        if (a == b) return;
        char line[128];
        std::snprintf(line, sizeof line, "%s: %#lo before, %#lo after\n", name, a, b);
        out += line;
    };
    field("c_iflag", before.c_iflag, after.c_iflag);
    field("c_oflag", before.c_oflag, after.c_oflag);
    field("c_cflag", before.c_cflag, after.c_cflag);
    field("c_lflag", before.c_lflag, after.c_lflag);
    field("c_line", before.c_line, after.c_line);
    for (std::size_t i = 0; i < NCCS; ++i) {
        const std::string name = "c_cc[" + std::to_string(i) + "]";
        field(name.c_str(), before.c_cc[i], after.c_cc[i]);
    }
    field("input speed", ::cfgetispeed(&before), ::cfgetispeed(&after));
    field("output speed", ::cfgetospeed(&before), ::cfgetospeed(&after));
    return out;
}

// Returns only once the program has been executed: the steps are pty, argument arrays, fork, the
// child's report on its exec, then the terminal model. The size is given to openpty so that the
// program finds it right from its first look.
PtyProgram::PtyProgram(const std::string& program, PtyOptions options) : rows_(options.rows), columns_(options.columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error(errno_text("openpty"));
    // Taken before the program can touch them; openpty and fork rather than
    // forkpty for just this reason.
    if (::tcgetattr(slave, &settings_before_) != 0) {
        const std::string error = errno_text("tcgetattr");
        ::close(slave);
        ::close(master_);
        throw std::runtime_error(error);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);

    // Everything the child needs is built before the fork: between fork and
    // exec only async-signal-safe calls.
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings;
    // Inherited entries with these names are dropped. getenv() returns the first match, so an
    // inherited TERM left in front would win over the one appended below.
    std::vector<std::string> replaced{"TERM"};
    for (const std::string& e : options.env) replaced.push_back(env_name(e));
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (std::find(replaced.begin(), replaced.end(), env_name(entry)) == replaced.end()) env_strings.push_back(entry);
    }
    env_strings.push_back("TERM=" + options.term);
    env_strings.insert(env_strings.end(), options.env.begin(), options.env.end());
    // Both arrays point into the strings above, so those vectors must not change from here until
    // the exec. execve() needs the closing null pointers.
    std::vector<char*> argv;
    for (std::string& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    // With job control the session leader reports the program's pid here.
    int pid_pipe[2] = {-1, -1};
    if (options.job_control && ::pipe2(pid_pipe, O_CLOEXEC) != 0) throw std::runtime_error(errno_text("pipe2"));
    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int exec_pipe[2];
    if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
        const std::string error = errno_text("pipe2");
        ::close(slave);
        ::close(master_);
        throw std::runtime_error(error);
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        const std::string error = errno_text("fork");
        ::close(slave);
        ::close(master_);
        ::close(exec_pipe[0]);
        ::close(exec_pipe[1]);
        throw std::runtime_error(error);
    }
    if (pid_ == 0) {
        ::close(master_);
        ::close(exec_pipe[0]);
        // The test runner's ignored or blocked signals must not reach the
        // program: it is to see a terminal as a shell would start it.
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        // An ignored signal stays ignored across exec, unlike a handler, so setting it here
        // reaches the program.
        for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and
        // 2. The job control steps below rely on it when they use descriptor 0.
        if (::login_tty(slave) != 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(exec_pipe[1], &error, sizeof error);
            ::_exit(127);
        }
        // The program needs a parent in its own session but in another process group. Otherwise
        // its group is orphaned, and the kernel discards the default stop of a SIGTSTP.
        if (options.job_control) {
            const pid_t program = ::fork();
            // The leader never calls exec, so it has to close its copy of the exec pipe itself.
            // Left open, it would keep the constructor's read waiting until the leader ended.
            if (program > 0) {
                // The session leader: hand the terminal to the program's
                // group, tell the harness its pid, and wait as a shell does,
                // ending as the program ends.
                ::close(exec_pipe[1]);
                ::setpgid(program, program);
                [[maybe_unused]] const ssize_t n = ::write(pid_pipe[1], &program, sizeof program);
                int status = 0;
                for (;;) {
                    const pid_t r = ::waitpid(program, &status, WUNTRACED);
                    if (r < 0 && errno == EINTR) continue;
                    if (r < 0) ::_exit(126);
                    // A stop is not an end: the leader waits on, so that the program can be
                    // continued and its final status still gets passed up.
                    if (WIFSTOPPED(status)) continue;
                    break;
                }
                // The harness waits for the leader only, so the leader must end the way the
                // program did. It exits with the same code, or sends itself the same signal; if
                // that signal does not end it, it exits with 128 plus the number, 143 for SIGTERM.
                if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
                ::signal(WTERMSIG(status), SIG_DFL);
                ::kill(::getpid(), WTERMSIG(status));
                ::_exit(128 + WTERMSIG(status));
            }
            // Parent and child both call setpgid, so the group exists whichever of them runs
            // first. The child needs it before it can make that group the foreground one.
            if (program == 0) {
                ::setpgid(0, 0);
                // Taking the foreground from the background needs SIGTTOU
                // out of the way for the moment.
                ::signal(SIGTTOU, SIG_IGN);
                ::tcsetpgrp(0, ::getpid());
                ::signal(SIGTTOU, SIG_DFL);
            }
        }
        if (options.open_files_limit > 0) {
            // Whatever the test runner left open goes at the exec, so that
            // the limit counts the program's own descriptors alone.
            for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            const auto limit = static_cast<rlim_t>(options.open_files_limit);
            // Soft and hard limit are set alike, so that an unprivileged program cannot raise its
            // limit again.
            const rlimit files{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve() has failed, since on success it does not return.
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(exec_pipe[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(slave);
    ::close(exec_pipe[1]);
    // Two pids from here on: pid_ is the direct child, the one that can be waited for, and
    // program_pid_ is the one that gets the signals. They differ only under job control.
    program_pid_ = pid_;
    if (options.job_control) {
        ::close(pid_pipe[1]);
        pid_t program = -1;
        ssize_t n;
        do {
            n = ::read(pid_pipe[0], &program, sizeof program);
        } while (n < 0 && errno == EINTR);
        ::close(pid_pipe[0]);
        // If the child fails before it can report a pid, its exit closes the pipe and the read
        // gives 0. program_pid_ then stays equal to pid_, and the exec pipe below carries the
        // error.
        if (n == sizeof program) program_pid_ = program;
    }
    int child_error = 0;
    ssize_t got;
    do {
        // Blocks until the exec has happened or failed. A successful exec closes the last write
        // end and the read gives 0; a failure delivers the child's errno.
        got = ::read(exec_pipe[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(exec_pipe[0]);
    // A constructor that throws runs no destructor, so the child is reaped and the master closed
    // here.
    if (got > 0) {
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
        ::close(master_);
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(child_error));
    }

    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
    // A pidfd becomes readable when the process ends, which lets wait_exit() poll for output and
    // exit together. On a kernel without the call this is -1 and wait_exit() falls back to
    // REAP_POLL_MS.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif

    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &PtyCallbacks::SCREEN, this);
    // libvterm 0.1.4 crashes on input without this reset.
    vterm_screen_reset(screen_, 1);
}

// Under job control the program is killed as well as the leader, since it would outlive a leader
// killed alone. Only pid_ is waited for, because the program is the leader's child. Once reaped,
// nothing is signalled: the pid may already belong to another process.
PtyProgram::~PtyProgram() {
    if (!reaped_) {
        if (program_pid_ != pid_) ::kill(program_pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (master_ >= 0) ::close(master_);
    if (vt_ != nullptr) vterm_free(vt_);
}

// Keeps the raw bytes and passes the same bytes to libvterm, so that output_ and the screen
// describe the same stream.
void PtyProgram::feed(const char* bytes, std::size_t length) {
    output_.append(bytes, length);
    vterm_input_write(vt_, bytes, length);
}

// Drains what is there without waiting, which depends on the master being non-blocking. The result
// says whether any bytes came. While reading_ is off the output stays in the pty, so that a
// program can be made to run into a full terminal.
bool PtyProgram::read_available() {
    if (!reading_) return false;
    bool any = false;
    char buffer[4096];
    while (!output_ended_) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<std::size_t>(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // 0 or EIO: the last slave descriptor has closed.
        output_ended_ = true;
    }
    return any;
}

// Waits for the master to become ready once, then drains it. True can also mean that the wake-up
// was the end of the output and brought no bytes; output_ended_ tells the two apart.
bool PtyProgram::read_some(Clock::time_point deadline) {
    if (!reading_) {
        // Nothing is read: the time passes all the same.
        ::poll(nullptr, 0, poll_timeout_ms(deadline));
        return false;
    }
    while (!output_ended_) {
        pollfd p{master_, POLLIN, 0};
        const int n = ::poll(&p, 1, poll_timeout_ms(deadline));
        if (n > 0) {
            read_available();
            return true;
        }
        if (n == 0) return false;
        if (errno != EINTR) throw std::runtime_error(errno_text("poll"));
    }
    return false;
}

// The condition is tested before the clock and the end of output, so the last bytes read still
// count, and a timeout of zero tests once without reading.
bool PtyProgram::wait_until(const ScreenCondition& condition, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (condition(*this)) return true;
        if (output_ended_ || Clock::now() >= deadline) return false;
        read_some(deadline);
    }
}

void PtyProgram::read_for(Clock::duration duration) {
    const Clock::time_point deadline = Clock::now() + duration;
    while (!output_ended_ && Clock::now() < deadline) read_some(deadline);
}

// A child can be reaped only once, so the status is kept and later calls return at once. With
// WNOHANG, waitpid() gives 0 for a child still running, and the result is false. Under job control
// this reaps the session leader, whose end mirrors the program's.
bool PtyProgram::try_reap(int options) {
    if (reaped_) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    reaped_ = true;
    status_ = ExitStatus{};
    if (WIFEXITED(status)) {
        status_.exited = true;
        status_.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        status_.signalled = true;
        status_.signal = WTERMSIG(status);
    }
    return true;
}

// Waits for the end of the process and of its output, so that its last bytes are on the screen
// when a test looks. Output is read along the way, because a program blocked on a full pty would
// never exit. If the process has ended but something still holds the slave open, its status is
// returned at the deadline.
ExitStatus PtyProgram::wait_exit(Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        try_reap(WNOHANG);
        if (reaped_ && (output_ended_ || !reading_)) return status_;
        if (Clock::now() >= deadline) {
            if (reaped_) return status_;
            ExitStatus running;
            running.timed_out = true;
            return running;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (!output_ended_ && reading_) fds[count++] = pollfd{master_, POLLIN, 0};
        const bool watch_pid = !reaped_ && pidfd_ >= 0;
        if (watch_pid) fds[count++] = pollfd{pidfd_, POLLIN, 0};
        int timeout_ms = poll_timeout_ms(deadline);
        // Without a pidfd, poll() cannot notice the exit, so it wakes every 10 ms and the loop
        // tries waitpid() again.
        if (!reaped_ && pidfd_ < 0) timeout_ms = std::min(timeout_ms, REAP_POLL_MS);
        const int n = ::poll(fds, count, timeout_ms);
        if (n < 0 && errno != EINTR) throw std::runtime_error(errno_text("poll"));
        // fds[0] is the master only if output was being watched, and otherwise the pidfd. The test
        // therefore repeats the condition under which the master was added.
        if (n > 0 && !output_ended_ && reading_ && fds[0].revents != 0) read_available();
    }
}

// Refuses once the child is reaped, because the pid may have been reused by then. Under job
// control the signal goes to the program and not to the session leader.
bool PtyProgram::signal(int sig) {
    if (reaped_) return false;
    return ::kill(program_pid_, sig) == 0;
}

// The limit covers the whole call, not each write. A short write is normal on a non-blocking pty,
// and the rest goes out in the next round.
void PtyProgram::send(std::string_view bytes) {
    const Clock::time_point deadline = Clock::now() + SEND_LIMIT;
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Clock::now() >= deadline) throw std::runtime_error("the program took no input for 5 seconds");
            // Output is watched too: a program blocked while writing to a full pty would not get
            // round to reading its keys, and both sides would wait for each other.
            pollfd p{master_, static_cast<short>(POLLIN | POLLOUT), 0};
            if (::poll(&p, 1, poll_timeout_ms(deadline)) > 0 && (p.revents & POLLIN) != 0) read_available();
            continue;
        }
        throw std::runtime_error(errno_text("writing keys to the pty"));
    }
}

// Rows and columns count from 1 here and from 0 in libvterm. A position off the screen reads as a
// space, and so does a cell never written, so erased and printed blanks compare equal.
char32_t PtyProgram::char_at(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return U' ';
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

// A count of 0 means up to the right edge, and a longer count is cut there: column 70 with count
// 20 on 80 columns gives the 11 characters from 70 to 80. The text is UTF-8, so it can have more
// bytes than columns.
std::string PtyProgram::row_text(int row, int column, int count) const {
    const int last = count == 0 ? columns_ : std::min(columns_, column + count - 1);
    std::string out;
    for (int c = column; c <= last; ++c) tax90::append_utf8(out, char_at(row, c));
    return out;
}

std::string PtyProgram::screen_text() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", row);
        out += number + row_text(row) + "|\n";
    }
    return out;
}

// The result is -1 for a position off the screen as well as for a colour outside the 16, so a test
// that expects a palette number fails in both cases.
int PtyProgram::foreground(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return -1;
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return pc_colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int PtyProgram::background(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return -1;
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return pc_colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool PtyProgram::blink(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return false;
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.attrs.blink != 0;
}

// Blink is left out because it has a query of its own.
bool PtyProgram::other_attributes(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return false;
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.attrs.bold || cell.attrs.underline || cell.attrs.italic || cell.attrs.reverse || cell.attrs.strike;
}

int PtyProgram::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtyProgram::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

// Looks at the pen, the attributes the next character would get, and not at cells already drawn.
// This shows what a program leaves behind for whoever writes to the terminal next.
bool PtyProgram::pen_is_reset() const {
    const VTermState* state = vterm_obtain_state(vt_);
    VTermValue v{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_BG(&v.color)) return false;
    for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE, VTERM_ATTR_STRIKE}) {
        vterm_state_get_penattr(state, attr, &v);
        if (v.boolean != 0) return false;
    }
    // Underline is a number and not a flag in libvterm, 0 meaning none, so it is read through
    // another member of the union.
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
    return v.number == 0;
}

// On Linux the master reports the settings of the slave side, so this works although the harness
// closed its own slave descriptor after the fork.
termios PtyProgram::settings_now() const {
    termios now{};
    if (::tcgetattr(master_, &now) != 0) throw std::runtime_error(errno_text("tcgetattr on the pty master"));
    return now;
}

// The ioctl makes the kernel send SIGWINCH to the foreground process group when the size changes.
// The harness's own size and the libvterm screen follow only after it succeeds, so that all three
// agree.
void PtyProgram::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error(errno_text("TIOCSWINSZ"));
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
}

// Stuffs the pty from the slave side until the program's next write finds no room. The slave is
// opened anew by name, with O_NOCTTY so that it cannot become the test runner's controlling
// terminal. Nothing here reads the master, so the dots stay buffered and reach the screen if
// reading goes on later.
void PtyProgram::fill_output() {
    char path[128];
    if (::ptsname_r(master_, path, sizeof path) != 0) throw std::runtime_error(errno_text("ptsname_r"));
    const int slave = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error(errno_text("opening the pty's slave side"));
    const std::string filler(4096, '.');
    // The kernel may move what is buffered along a little later and so make
    // room again: full means no room for 200 ms.
    // Room too small for a large write may still take a small one: the
    // program's next write may be a single byte.
    for (;;) {
        // Sizes go 4096, 2048 and so on down to 1, each repeated until it is refused, so that the
        // last small gaps fill up too.
        for (std::size_t size = filler.size(); size > 0; size /= 2) {
            while (::write(slave, filler.data(), size) > 0) {
            }
        }
        pollfd room{slave, POLLOUT, 0};
        if (::poll(&room, 1, 200) <= 0) break;
    }
    ::close(slave);
}

// Closing the master hangs up the terminal, as when a terminal window is closed. The -1 keeps the
// destructor from closing the descriptor again, and output_ended_ keeps the reading functions away
// from it.
void PtyProgram::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    output_ended_ = true;
}

// The width compared is the text's size in bytes, so the text has to be ASCII: a block glyph of
// three bytes would ask for three columns.
PtyProgram::ScreenCondition shows(int row, int column, std::string text) {
    return [row, column, text](const PtyProgram& p) { return p.row_text(row, column, static_cast<int>(text.size())) == text; };
}

// An unset or empty variable selects the built program. A chosen path points into the environment,
// so it is valid only until that variable changes.
const char* program_under_test(const char* built) {
    const char* chosen = std::getenv("TAX90_E2E_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// Each key is sent only after its screen has been seen, so none arrives before the program is
// ready for it. The timeout applies to each of the three waits: with 5 seconds the call can take
// about 15.
bool pass_start_screens(PtyProgram& program, Clock::duration timeout) {
    if (!program.wait_until(shows(10, 30, "DISCLAIMER"), timeout)) return false;
    program.send(" ");
    if (!program.wait_until(shows(1, 4, "90KOVRIN Version 1.0"), timeout)) return false;
    program.send(" ");
    return program.wait_until(shows(1, 25, "1990 INCOME TAX "), timeout);
}

}  // namespace tax90::test
