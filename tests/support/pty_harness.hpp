// Runs a program on a pseudo-terminal of its own, with libvterm as the
// terminal: what the program writes is shown on an emulated screen that a
// test reads cell by cell, and keys go in as a terminal sends them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

struct VTerm;
struct VTermScreen;

namespace tax90::test {

using Clock = std::chrono::steady_clock;

// The bytes an xterm sends for the keys the tests use (normal cursor-key
// mode).
namespace xterm {
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view BACKSPACE = "\x7f";
inline constexpr std::string_view UP = "\x1b[A";
inline constexpr std::string_view DOWN = "\x1b[B";
inline constexpr std::string_view RIGHT = "\x1b[C";
inline constexpr std::string_view LEFT = "\x1b[D";
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F9 = "\x1b[20~";
inline constexpr std::string_view F10 = "\x1b[21~";
}  // namespace xterm

// How a program run on the pty ended, as waitpid tells it.
struct ExitStatus {
    bool timed_out = false;  // still running at the deadline
    bool exited = false;     // ended by exit or return from main
    int code = 0;            // the exit status when exited
    bool signalled = false;  // ended by a signal
    int signal = 0;          // that signal when signalled
    // "exit 0", "signal 15 (Terminated)", "still running".
    std::string describe() const;
};

// Empty when the two settings are equal in every field (input, output,
// control and local modes, line discipline, every control character and
// both speeds); otherwise one line per differing field with both values.
std::string termios_differences(const termios& before, const termios& after);

struct PtyOptions {
    std::vector<std::string> args;  // after the program name
    // "NAME=value" entries set on top of the inherited environment.
    std::vector<std::string> env;
    std::string term = "xterm-256color";  // TERM for the program
    int rows = 25;
    int columns = 80;
    // Start the program as a job-control shell would: in a process group of
    // its own, the terminal's foreground group, below a session leader that
    // waits for it (and reports its end as its own). Only then does a
    // SIGTSTP stop it: a session leader's group is orphaned, and the kernel
    // discards stop signals sent to orphaned groups.
    bool job_control = false;
    // Signals the program is started with ignored, as nohup starts it with
    // SIGHUP ignored.
    std::vector<int> ignored_signals;
    // When above 0: the program starts with this limit on its open
    // descriptors (RLIMIT_NOFILE, soft and hard) and with no descriptor
    // open but its standard input, output and error.
    int open_files_limit = 0;
};

// One run of a program on a pty. The pty is opened and its settings taken
// before the program starts; the program gets the pty's slave side as its
// controlling terminal and its standard input, output and error. Output is
// read only inside the calls below (wait_until, read_for, wait_exit, send),
// never in the background. Screen positions are (row, column) from 1.
// Neither copied nor moved; the destructor kills (SIGKILL) and reaps a
// program still running.
class PtyProgram {
public:
    // Starts program (a path, run without PATH search). Throws
    // std::runtime_error when the pty cannot be opened or the program cannot
    // be executed.
    explicit PtyProgram(const std::string& program, PtyOptions options = {});
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Writes key bytes to the terminal, reading output meanwhile so that a
    // program busy writing cannot block it. Throws std::runtime_error when
    // the bytes cannot be written within 5 seconds or the pty has closed.
    void send(std::string_view bytes);

    using ScreenCondition = std::function<bool(const PtyProgram&)>;
    // Reads output until condition holds (checked first before any read,
    // then after each read) or the timeout passes, or the program's output
    // ends. Returns whether the condition held.
    bool wait_until(const ScreenCondition& condition, Clock::duration timeout);
    // Reads whatever output arrives during the whole duration; for
    // measurements that need a quiet spell, never for waiting on the screen.
    void read_for(Clock::duration duration);
    // Waits up to timeout for the program to end, reading its output to the
    // end (EOF or EIO on the pty), and reaps it. Returns timed_out when it
    // is still running at the deadline; the status once reaped otherwise
    // (again on later calls).
    ExitStatus wait_exit(Clock::duration timeout);
    // Sends a signal to the program; false when it has already been reaped.
    bool signal(int sig);
    // Changes the window size as a terminal does (TIOCSWINSZ, which makes
    // the kernel send SIGWINCH to the program), the emulated screen too.
    void resize(int rows, int columns);
    // Shows bytes on the emulated terminal as another program sharing it
    // would (a shell's message while the program is stopped, say).
    void show_on_terminal(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
    // Closes the terminal's side of the pty, as when a terminal window is
    // closed: the program sees a hang-up. No output is read afterwards.
    void hang_up();
    // Stops reading the program's output, as a terminal that has stopped
    // reading does (a frozen connection): from now on no call reads it
    // (send included), and wait_exit waits for the program alone.
    void stop_reading() { reading_ = false; }
    // Fills the pty's buffer of output towards the terminal, writing from
    // the program's side until it takes no more for a while, so that the
    // program's next write has to wait. Only after stop_reading.
    void fill_output();

    // The child the harness waits for; with job_control the session
    // leader, otherwise the program itself.
    pid_t pid() const { return pid_; }
    // The program's own process, to which signal() sends.
    pid_t program_pid() const { return program_pid_; }
    bool reaped() const { return reaped_; }
    // True once the pty has reported EOF or EIO: every writer has gone.
    bool output_ended() const { return output_ended_; }
    // Every byte the program has written so far, as received.
    const std::string& output() const { return output_; }
    std::size_t bytes_received() const { return output_.size(); }

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The character shown in a cell as a Unicode code point; an empty cell
    // reads as a space. U' ' outside the screen.
    char32_t char_at(int row, int column) const;
    // count cells of row from column (to the row's end when count is 0) as
    // UTF-8; the code page 437 block glyphs come out as their Unicode
    // characters (U+2588 and so on), empty cells as spaces.
    std::string row_text(int row, int column = 1, int count = 0) const;
    // The whole screen, one line per row, for failure messages.
    std::string screen_text() const;
    // The colour of a cell as a PC palette number: foreground 0-15,
    // background 0-15 (the program sends only 0-7). -1 when the cell has the
    // terminal's default colour or one outside the 16-colour palette.
    int foreground(int row, int column) const;
    int background(int row, int column) const;
    bool blink(int row, int column) const;
    // Any of bold, underline, italic, reverse or strike on the cell: the
    // program uses none of them.
    bool other_attributes(int row, int column) const;

    int cursor_row() const;
    int cursor_column() const;
    // As last set by the program (CSI ?25h / ?25l); visible at start.
    bool cursor_visible() const { return cursor_visible_; }
    // The terminal's current pen is the reset one (after SGR 0): default
    // colours, no attributes.
    bool pen_is_reset() const;

    // The pty's settings as opened, taken before the program started.
    const termios& settings_before() const { return settings_before_; }
    // The pty's settings now (tcgetattr on the master side, which Linux
    // answers for the slave; it still works after the program has ended).
    termios settings_now() const;

private:
    // Reads what is there without waiting; false when nothing was read.
    bool read_available();
    void feed(const char* bytes, std::size_t length);
    // Waits up to timeout for output and reads it; false at the deadline.
    bool read_some(Clock::time_point deadline);
    bool try_reap(int options);

    friend struct PtyCallbacks;  // libvterm's callbacks, in the .cpp

    int rows_;
    int columns_;
    int master_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    pid_t program_pid_ = -1;
    bool reaped_ = false;
    bool output_ended_ = false;
    ExitStatus status_;
    std::string output_;
    termios settings_before_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool reading_ = true;
};

// The program for the end-to-end tests to run: the path in the environment
// variable TAX90_E2E_PROGRAM when it is set and not empty, built otherwise.
const char* program_under_test(const char* built);

// A screen condition: text stands at (row, column).
PtyProgram::ScreenCondition shows(int row, int column, std::string text);

// Goes past the disclaimer and the introduction (a space at each) to the
// worksheet; false when a screen did not come within timeout.
bool pass_start_screens(PtyProgram& program, Clock::duration timeout);

}  // namespace tax90::test
