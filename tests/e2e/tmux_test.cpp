// The real program inside a real tmux server, as its users run it there:
// tmux with its default options (an escape-time of 500 ms, the status line
// on), on a socket of the test's own. Keys go in with send-keys or through
// an attached client, the screen comes back with capture-pane.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/pty_harness.hpp"

namespace tax90::test {
namespace {

using namespace std::chrono_literals;

constexpr auto WAIT = 10s;
constexpr const char* TMUX = "/usr/bin/tmux";

// Quotes a word for the shell.
std::string shell_word(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tmux server of the test's own, ended with the test. The program runs in
// its one pane under a shell that saves the terminal's settings before and
// after it and then keeps the pane open, so that the last screen and the
// cursor can still be read once the program has ended.
class TmuxServer {
public:
    TmuxServer(int columns, int rows) {
        std::array<char, 32> dir_template{"/tmp/tax90-tmux-XXXXXX"};
        if (::mkdtemp(dir_template.data()) == nullptr) throw std::runtime_error("cannot make a directory");
        dir_ = dir_template.data();
        const std::string script =
            "stty -g > " + dir_ + "/before; \"$0\"; echo $? > " + dir_ + "/status; stty -g > " + dir_ + "/after; exec sleep 600";
        started_ = run("-f /dev/null new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                       shell_word("sh -c " + shell_word(script) + " " + shell_word(TAX90_PROGRAM)));
    }
    ~TmuxServer() {
        run("kill-server");
        std::system(("rm -rf " + shell_word(dir_)).c_str());
    }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    bool started() const { return started_; }
    std::string socket() const { return dir_ + "/socket"; }

    // A client attached to the session from a terminal of rows by columns.
    PtyOptions client(int rows, int columns) const {
        PtyOptions options;
        options.args = {"-S", socket(), "attach-session", "-t", "t"};
        options.rows = rows;
        options.columns = columns;
        return options;
    }

    // Runs one tmux command on this server; true when it succeeded.
    bool run(const std::string& arguments) const {
        const std::string command = "timeout 10 " + std::string(TMUX) + " -S " + shell_word(socket()) + " " + arguments;
        return std::system(command.c_str()) == 0;
    }
    // The output of one tmux command.
    std::string output(const std::string& arguments) const {
        const std::string command = "timeout 10 " + std::string(TMUX) + " -S " + shell_word(socket()) + " " + arguments;
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 4096> buffer{};
            std::size_t n = 0;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
            ::pclose(pipe);
        }
        return text;
    }
    bool send_keys(const std::string& keys) const { return run("send-keys -t t " + keys); }

    // The pane's rows as capture-pane gives them, trailing spaces removed.
    std::vector<std::string> rows() const {
        std::vector<std::string> lines;
        std::istringstream in(output("capture-pane -p -t t"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // count cells of row 1-n from column (both from 1), as UTF-8; cells past
    // the row's end read as spaces.
    std::string cells(int row, int column, int count) const {
        const std::vector<std::string> all = rows();
        const std::string line = row >= 1 && row <= static_cast<int>(all.size()) ? all[static_cast<std::size_t>(row - 1)] : "";
        std::string out;
        int at = 1;
        for (std::size_t i = 0; i < line.size(); ++at) {
            std::size_t length = 1;  // one character: its lead byte and continuation bytes
            while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
            if (at >= column && at < column + count) out += line.substr(i, length);
            i += length;
        }
        for (; at < column + count; ++at)
            if (at >= column) out += ' ';
        return out;
    }
    std::string screen() const {
        std::string text;
        for (const std::string& line : rows()) text += line + "\n";
        return text;
    }
    // The pane's cursor as (row, column), both from 1.
    std::pair<int, int> cursor() const {
        int x = 0;
        int y = 0;
        std::istringstream(output("display-message -p -t t '#{cursor_x} #{cursor_y}'")) >> x >> y;
        return {y + 1, x + 1};
    }
    // Waits until some row of the pane contains text.
    bool wait_for(const std::string& text, Clock::duration timeout = WAIT) const {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (screen().find(text) != std::string::npos) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
    }
    // What the shell wrote once the program had ended: its exit status and
    // the terminal settings before and after it; "" while it runs.
    std::string file(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name);
        std::string text;
        std::getline(in, text);
        return text;
    }
    bool wait_for_end(Clock::duration timeout = WAIT) const {
        const auto deadline = Clock::now() + timeout;
        while (file("after").empty()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

private:
    std::string dir_;
    bool started_ = false;
};

// Typing 12, Esc, 100 and Enter retypes the answer: tmux passes the Esc and
// the key after it in one read, and that must not lose the 1. On its way
// out the program leaves the screen as it stands and the cursor on the row
// under it, here the pane's bottom row.
TEST(Tmux, EscThenADigitRetypesTheAnswerAndTheWayOutLeavesTheScreen) {
    TmuxServer tmux(80, 26);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("DISCLAIMER")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys("Space"));
    ASSERT_TRUE(tmux.wait_for("Press any key to continue.")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys("Space"));
    ASSERT_TRUE(tmux.wait_for("F9 TO EXIT")) << tmux.screen();
    ASSERT_TRUE(tmux.send_keys("S Enter 2 Enter 12 Escape 100 Enter 0 Enter"));
    ASSERT_TRUE(tmux.wait_for("(R)egular or (A)mended")) << tmux.screen();
    EXPECT_EQ(tmux.cells(4, 30, 10), "? 100     ") << tmux.screen();
    // 100 less the standard deduction of 3,250; two dependents at 2,050.
    EXPECT_EQ(tmux.cells(6, 30, 8), " $-3,150") << tmux.screen();
    EXPECT_EQ(tmux.cells(7, 30, 8), "  $4,100") << tmux.screen();
    EXPECT_EQ(tmux.cells(8, 30, 8), "      $0") << tmux.screen();

    const std::vector<std::string> before = tmux.rows();
    ASSERT_TRUE(tmux.send_keys("F9"));
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.screen();
    EXPECT_EQ(tmux.file("status"), "0");
    EXPECT_EQ(tmux.file("after"), tmux.file("before")) << "the terminal's settings given back";
    EXPECT_EQ(tmux.cursor(), std::make_pair(26, 1)) << "the first row under the 25 rows of the screen";
    const std::vector<std::string> after = tmux.rows();
    ASSERT_GE(after.size(), 25u);
    for (std::size_t row = 0; row < 25; ++row) EXPECT_EQ(after[row], before[row]) << "row " << row + 1 << " untouched";
}

// tmux fills an erase with the current background colour, so the program
// erases there as on xterm (its panes say TERM=screen, with TMUX set): in
// the terminal a client is attached to, every cell the screens leave blank,
// the cleared screens and the erased row ends included, shows the screens'
// black, as in the screen model, never the terminal's own default.
TEST(Tmux, ErasedCellsShowTheScreensBlackInTheClient) {
    TmuxServer tmux(80, 25);
    ASSERT_TRUE(tmux.started());
    PtyProgram terminal(TMUX, tmux.client(26, 80));  // the pane's 25 rows and tmux's status line
    auto expect_black = [&terminal](const char* where, const std::string& text, int row, int column) {
        ASSERT_TRUE(terminal.wait_until(shows(row, column, text), WAIT)) << where << "\n" << terminal.screen_text();
        // Whatever tmux still has to send for the screen arrives meanwhile.
        terminal.read_for(std::chrono::milliseconds(200));
        int wrong = 0;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                if (terminal.background(r, c) != 0 && ++wrong <= 3)
                    ADD_FAILURE() << where << ": row " << r << ", column " << c << " has background " << terminal.background(r, c)
                                  << ", not black\n"
                                  << terminal.screen_text();
    };
    expect_black("the disclaimer", "DISCLAIMER", 10, 30);
    terminal.send(" ");
    expect_black("the introduction", "Press any key to continue.", 20, 20);
    terminal.send(" ");
    expect_black("the worksheet", "F9 TO EXIT", 22, 2);
    terminal.send("S\r2\r30000\r0\r");
    expect_black("line 6", "(R)egular or (A)mended", 10, 2);
    terminal.send("A");
    expect_black("the amended estimate", "AMENDED ESTIMATE", 1, 31);
}

// Esc and F10 typed 10 ms apart into an attached client, well inside tmux's
// escape-time: tmux passes them on as one Meta key, ESC before F10's own
// sequence, and the program reads that as Esc and then F10: the answer is
// cleared and the step back happens.
TEST(Tmux, EscThenF10WithinTheEscapeTimeClearsTheAnswerAndStepsBack) {
    TmuxServer tmux(80, 25);
    ASSERT_TRUE(tmux.started());
    PtyProgram terminal(TMUX, tmux.client(26, 80));  // the pane's 25 rows and tmux's status line
    ASSERT_TRUE(tmux.wait_for("DISCLAIMER")) << tmux.screen();
    terminal.send(" ");
    ASSERT_TRUE(tmux.wait_for("Press any key to continue.")) << tmux.screen();
    terminal.send(" ");
    ASSERT_TRUE(tmux.wait_for("F9 TO EXIT")) << tmux.screen();
    terminal.send("S\r12");
    ASSERT_TRUE(terminal.wait_until(shows(3, 30, "? 12"), WAIT)) << terminal.screen_text();
    terminal.send(xterm::ESC);
    terminal.read_for(10ms);
    terminal.send(xterm::F10);
    EXPECT_TRUE(terminal.wait_until(
        [](const PtyProgram& t) { return t.row_text(2, 30, 5) == "?    " && t.row_text(3, 30, 8) == std::string(8, ' '); }, WAIT))
        << "the filing status asked again, the dependents' answer gone\n"
        << terminal.screen_text();
}

// An attached client's status line takes a row of an 80x25 terminal: the
// program starts on its notice, which says so, and Ctrl+C leaves from it.
TEST(Tmux, StatusLineLeavesTooFewRowsAndCtrlCLeavesTheNotice) {
    TmuxServer tmux(80, 25);
    ASSERT_TRUE(tmux.started());
    PtyProgram terminal(TMUX, tmux.client(25, 80));
    ASSERT_TRUE(tmux.wait_for("this window has 80 columns by 24 rows.")) << tmux.screen();
    EXPECT_TRUE(tmux.wait_for("Inside tmux or GNU screen the status line")) << tmux.screen();
    EXPECT_TRUE(tmux.wait_for("Ctrl+C leaves tax90.")) << tmux.screen();
    terminal.send(" ");  // held behind the notice
    terminal.send("\x03");
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.screen();
    EXPECT_EQ(tmux.file("status"), "0");
    EXPECT_EQ(tmux.file("after"), tmux.file("before")) << "the terminal's settings given back";
    EXPECT_TRUE(tmux.wait_for("tax90 needs at least 80 columns by 25 rows;")) << "the notice stays\n" << tmux.screen();
}

}  // namespace
}  // namespace tax90::test
