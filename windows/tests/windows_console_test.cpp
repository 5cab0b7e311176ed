// WindowsConsole over a fake console: frames as runs of changed cells at the
// window's top left, the cursor, keys from input records, and the window
// too small (its notice, the keys held, Ctrl+C, the repaint when it grows),
// which no pseudo-terminal under Wine can show.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "windows/windows_console.hpp"

namespace tax90 {
namespace {

// Thrown when the program would wait for input the test has not queued.
struct NoInputQueued : std::runtime_error {
    NoInputQueued() : std::runtime_error("waited for input with none queued") {}
};

struct CellWrite {
    int row, column;
    std::size_t count;
};

// A console screen buffer of 300 rows and 132 columns with a movable window
// on it, and queued batches of input records.
class FakeHost : public ConsoleHost {
public:
    static constexpr int BUFFER_ROWS = 300;
    static constexpr int BUFFER_COLUMNS = 132;
    // Yellow on blue, as a console set so writes: neither the notice's
    // colours nor any the estimator draws its blanks in.
    static constexpr std::uint16_t DEFAULT_ATTRIBUTES = 0x1E;

    FakeHost() : buffer(BUFFER_ROWS, std::vector<ConsoleCell>(BUFFER_COLUMNS, ConsoleCell{u'.', 0})) {}

    ConsoleWindow window() override { return current; }
    void read_input(std::vector<ConsoleInput>& records, bool wait) override {
        if (input.empty()) {
            if (wait) throw NoInputQueued{};
            return;
        }
        records.insert(records.end(), input.front().begin(), input.front().end());
        input.pop_front();
    }
    void write_cells(int row, int column, std::span<const ConsoleCell> cells) override {
        writes.push_back({row, column, cells.size()});
        if (column < current.left || column + static_cast<int>(cells.size()) > current.left + current.columns)
            ++writes_past_the_window;
        for (std::size_t i = 0; i < cells.size(); ++i)
            buffer.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column) + i) = cells[i];
    }
    void set_cursor(int row, int column, bool visible) override {
        cursor_row = row;
        cursor_column = column;
        cursor_visible = visible;
        ++cursor_calls;
    }
    void place_end(int row, int column) override {
        end_row = row;
        end_column = column;
    }
    std::uint16_t default_attributes() override { return DEFAULT_ATTRIBUTES; }

    // The characters of count cells of a buffer row, as ASCII.
    std::string text(int row, int column, int count) const {
        std::string out;
        for (int i = 0; i < count; ++i) {
            const char16_t c = buffer.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column + i)).character;
            out += c < 128 ? static_cast<char>(c) : '?';
        }
        return out;
    }
    const ConsoleCell& at(int row, int column) const {
        return buffer.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }

    void type(std::string_view text) {
        std::vector<ConsoleInput> batch;
        for (const char c : text) batch.push_back(key_record(static_cast<char16_t>(c)));
        input.push_back(batch);
    }
    static ConsoleInput key_record(char16_t character, std::uint16_t repeat = 1) {
        ConsoleInput record;
        record.kind = ConsoleInput::Kind::key;
        record.key.character = character;
        record.key.repeat_count = repeat;
        record.key.virtual_key = character >= 'a' && character <= 'z' ? static_cast<std::uint16_t>(character - 'a' + 'A') : 0;
        return record;
    }
    void size_event() {
        ConsoleInput record;
        record.kind = ConsoleInput::Kind::window_size;
        input.push_back({record});
    }

    ConsoleWindow current{0, 200, 80, 25, BUFFER_ROWS};
    std::vector<std::vector<ConsoleCell>> buffer;
    std::deque<std::vector<ConsoleInput>> input;
    std::vector<CellWrite> writes;
    int writes_past_the_window = 0;
    int cursor_row = -1, cursor_column = -1, cursor_calls = 0;
    bool cursor_visible = true;
    int end_row = -1, end_column = -1;
};

// The console, the estimator's side of it, wired to a WindowsConsole on a
// fake host whose window stands at row 200 of a taller buffer.
struct Rig {
    explicit Rig(ConsoleWindow window = {0, 200, 80, 25, FakeHost::BUFFER_ROWS}) {
        host.current = window;
        terminal.emplace(host);
        console.emplace(*terminal, *terminal);
        terminal->set_repaint([this] {
            ++repaints;
            console->flush();
        });
    }
    FakeHost host;
    std::optional<WindowsConsole> terminal;
    std::optional<Console> console;
    int repaints = 0;
};

TEST(ConsoleCells, CodePageGlyphsAndPcColoursAsTheConsoleTakesThem) {
    EXPECT_EQ(console_cell(Cell{'A', Colour{7, 0, false}}), (ConsoleCell{u'A', 0x07}));
    EXPECT_EQ(console_cell(Cell{0xC9, Colour{15, 1, false}}), (ConsoleCell{u'\u2554', 0x1F}));
    EXPECT_EQ(console_cell(Cell{0xDB, Colour{12, 7, false}}), (ConsoleCell{u'\u2588', 0x7C}));
    // No blinking in the console: the same attribute as the steady colour.
    EXPECT_EQ(console_cell(Cell{'*', Colour{14, 4, true}}), (ConsoleCell{u'*', 0x4E}));
    EXPECT_EQ(console_cell(Cell{0, Colour{0, 0, false}}), (ConsoleCell{u' ', 0x00}));
}

TEST(WindowsFrames, FirstFramePaintsEveryRowAtTheWindowsTopLeftThenOnlyChangedRuns) {
    Rig t;
    EXPECT_EQ(t.host.end_row, 225) << "the end comes under the screen";
    EXPECT_EQ(t.host.end_column, 0);
    t.console->set_colour(14, 1);
    t.console->locate(3, 10);
    t.console->put_text("TAX");
    t.console->flush();
    ASSERT_EQ(t.host.writes.size(), 25u);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(t.host.writes[static_cast<std::size_t>(row)].row, 200 + row);
        EXPECT_EQ(t.host.writes[static_cast<std::size_t>(row)].column, 0);
        EXPECT_EQ(t.host.writes[static_cast<std::size_t>(row)].count, 80u);
    }
    EXPECT_EQ(t.host.text(202, 9, 3), "TAX");
    EXPECT_EQ(t.host.at(202, 9).attributes, 0x1E);
    EXPECT_EQ(t.host.at(202, 12), (ConsoleCell{u' ', 0x07}));
    EXPECT_EQ(t.host.text(199, 0, 3), "...") << "nothing above the window";
    EXPECT_EQ(t.host.text(225, 0, 3), "...") << "nothing below the screen";
    EXPECT_EQ(t.host.text(200, 80, 3), "...") << "nothing right of it";

    // One change: one write, of that row's run from its first changed cell
    // to its last.
    t.host.writes.clear();
    t.console->locate(3, 11);
    t.console->put_text("Y");
    t.console->locate(3, 14);
    t.console->put_text("!");
    t.console->flush();
    ASSERT_EQ(t.host.writes.size(), 1u);
    EXPECT_EQ(t.host.writes[0].row, 202);
    EXPECT_EQ(t.host.writes[0].column, 10);
    EXPECT_EQ(t.host.writes[0].count, 4u);
    EXPECT_EQ(t.host.text(202, 9, 6), "TYX ! ");

    t.host.writes.clear();
    const int cursor_calls = t.host.cursor_calls;
    t.console->flush();
    EXPECT_TRUE(t.host.writes.empty()) << "nothing changed, nothing written";
    EXPECT_EQ(t.host.cursor_calls, cursor_calls);
}

TEST(WindowsFrames, CursorShownAtTheModelsCursorOnlyWhenAsked) {
    Rig t;
    t.console->locate(17, 72);
    t.console->flush();
    EXPECT_FALSE(t.host.cursor_visible);
    t.console->finish();
    EXPECT_TRUE(t.host.cursor_visible);
    EXPECT_EQ(t.host.cursor_row, 200 + 16);
    EXPECT_EQ(t.host.cursor_column, 71);
    // Along the same row, as an answer is typed.
    t.console->locate(17, 73);
    t.console->flush();
    EXPECT_EQ(t.host.cursor_row, 200 + 16);
    EXPECT_EQ(t.host.cursor_column, 72);
    t.console->locate(1, 1);
    t.console->flush();
    EXPECT_EQ(t.host.cursor_row, 200);
    EXPECT_EQ(t.host.cursor_column, 0);
}

// The rest of a larger window is blanked in the console's own colours on
// every whole paint (old text beside or under the screen would mix with
// it), and only then: a frame of changes writes nothing there.
TEST(WindowsFrames, LargerWindowBlankedAroundTheScreenOnEveryWholePaint) {
    Rig t({0, 100, 120, 30, FakeHost::BUFFER_ROWS});
    t.console->put_text("SCREEN");
    t.console->flush();
    auto expect_blank_around = [&t](int top, int left, int columns, int rows) {
        for (int r = 0; r < rows; ++r) {
            const int from = r < 25 ? 80 : 0;
            for (int c = from; c < columns; ++c)
                ASSERT_EQ(t.host.at(top + r, left + c), (ConsoleCell{u' ', FakeHost::DEFAULT_ATTRIBUTES}))
                    << "row " << r << " column " << c;
        }
        EXPECT_EQ(t.host.text(top + rows, left, 3), "...") << "nothing under the window";
        if (left + columns < FakeHost::BUFFER_COLUMNS) {
            EXPECT_EQ(t.host.text(top, left + columns, 1), ".") << "nothing right of it";
        }
    };
    ASSERT_NO_FATAL_FAILURE(expect_blank_around(100, 0, 120, 30));
    EXPECT_EQ(t.host.text(100, 0, 7), "SCREEN ");
    EXPECT_EQ(t.host.end_row, 125) << "the end comes on the first blank row";

    t.host.writes.clear();
    t.console->put_text("!");
    t.console->flush();
    EXPECT_EQ(t.host.writes.size(), 1u) << "a change writes its run alone";

    // Resized: the new window blanked around the screen painted again.
    t.host.current = {4, 40, 100, 40, FakeHost::BUFFER_ROWS};
    t.host.size_event();
    EXPECT_THROW(t.terminal->next_key(true), NoInputQueued);
    ASSERT_EQ(t.repaints, 1);
    ASSERT_NO_FATAL_FAILURE(expect_blank_around(40, 4, 100, 40));
    EXPECT_EQ(t.host.text(40, 4, 7), "SCREEN!");
}

TEST(WindowsKeys, RecordsGiveKeysInOrderWithRepeatsAndNothingWhenNoneWaits) {
    Rig t;
    ConsoleInput release = FakeHost::key_record(u'x');
    release.key.key_down = false;
    ConsoleInput mouse;  // Kind::other
    t.host.input.push_back({FakeHost::key_record(u'a', 3), release, mouse, FakeHost::key_record(u'\r')});
    EXPECT_EQ(t.console->wait_key(), 'a');
    EXPECT_EQ(t.console->poll_key(), "a");
    EXPECT_EQ(t.console->poll_key(), "a");
    EXPECT_EQ(t.console->poll_key(), "\r");
    EXPECT_EQ(t.console->poll_key(), "") << "no record waiting: nothing, at once";
}

TEST(WindowsKeys, CtrlCIsAnOrdinaryKeyInALargeEnoughWindow) {
    Rig t;
    t.host.type("\x03");
    EXPECT_EQ(t.terminal->next_key(true), 3);
}

TEST(WindowsSize, SmallWindowShowsTheNoticeHoldsTheKeysAndRepaintsWhenLargeEnough) {
    Rig t({0, 10, 80, 24, FakeHost::BUFFER_ROWS});
    ASSERT_TRUE(t.terminal->too_small());
    EXPECT_EQ(t.host.text(10, 0, 44), "tax90 needs at least 80 columns by 25 rows; ");
    EXPECT_EQ(t.host.text(11, 0, 40), "this window has 80 columns by 24 rows.  ");
    EXPECT_EQ(t.host.text(16, 0, 21), "Ctrl+C leaves tax90. ");
    EXPECT_EQ(t.host.text(33, 0, 80), std::string(80, ' ')) << "the window's last row cleared";
    EXPECT_EQ(t.host.text(34, 0, 3), "...") << "nothing below the window";

    t.console->locate(1, 1);
    t.console->put_text("WORKSHEET");
    t.host.writes.clear();
    t.console->flush();
    EXPECT_TRUE(t.host.writes.empty()) << "no frame over the notice";

    // Keys typed meanwhile wait, in order.
    t.host.type("12");
    EXPECT_EQ(t.terminal->next_key(false), std::nullopt);
    EXPECT_EQ(t.host.text(10, 0, 5), "tax90");

    // Larger: the screen painted whole at the new window's top left, and
    // the keys handed over.
    t.host.current = {0, 10, 100, 30, FakeHost::BUFFER_ROWS};
    t.host.size_event();
    t.host.type("3");
    EXPECT_EQ(t.terminal->next_key(true), '1');
    EXPECT_FALSE(t.terminal->too_small());
    EXPECT_EQ(t.repaints, 1);
    EXPECT_EQ(t.host.text(10, 0, 12), "WORKSHEET   ");
    EXPECT_EQ(t.host.text(34, 0, 10), std::string(10, ' ')) << "every row of the screen painted";
    EXPECT_EQ(t.terminal->next_key(true), '2');
    EXPECT_EQ(t.terminal->next_key(true), '3');
}

TEST(WindowsSize, ShrinkingShowsTheNoticeAndCtrlCThereLeavesWithTheHeldKeys) {
    Rig t;
    t.console->put_text("SCREEN");
    t.console->flush();
    // No size event: the changed window is seen with the next keys.
    t.host.current = {0, 200, 79, 25, FakeHost::BUFFER_ROWS};
    t.host.type("9");
    EXPECT_EQ(t.terminal->next_key(false), std::nullopt);
    EXPECT_TRUE(t.terminal->too_small());
    EXPECT_EQ(t.host.text(201, 0, 38), "this window has 79 columns by 25 rows.");
    t.host.type("\x03");
    EXPECT_THROW(t.terminal->next_key(true), LeftAtNotice);
}

TEST(WindowsSize, AnyOtherSizeChangeRepaintsAndAScrolledWindowLeavesTheScreenWhereItIs) {
    Rig t;
    t.console->put_text("SCREEN");
    t.console->flush();
    // Scrolled back by the user: same size, another top. The screen stays.
    t.host.current = {0, 150, 80, 25, FakeHost::BUFFER_ROWS};
    t.host.type("a");
    EXPECT_EQ(t.terminal->next_key(true), 'a');
    EXPECT_EQ(t.repaints, 0);
    t.console->put_text("!");
    t.console->flush();
    EXPECT_EQ(t.host.text(200, 0, 7), "SCREEN!");
    EXPECT_EQ(t.host.text(150, 0, 7), ".......");
    // Resized larger: painted again from the new window's top left.
    t.host.current = {2, 100, 120, 40, FakeHost::BUFFER_ROWS};
    t.host.size_event();
    t.host.type("b");
    EXPECT_EQ(t.terminal->next_key(true), 'b');
    EXPECT_EQ(t.repaints, 1);
    EXPECT_EQ(t.host.text(100, 2, 7), "SCREEN!");
    EXPECT_EQ(t.host.end_row, 125);
    EXPECT_EQ(t.host.end_column, 2);
}

// A window made large enough is painted when its size event comes, while
// the program waits for a key: not only once a key is typed.
TEST(WindowsSize, LargeEnoughAgainIsPaintedWithoutAKey) {
    Rig t({0, 10, 80, 24, FakeHost::BUFFER_ROWS});
    t.console->put_text("WORKSHEET");
    t.console->flush();
    t.host.current = {0, 10, 80, 25, FakeHost::BUFFER_ROWS};
    t.host.size_event();
    EXPECT_THROW(t.terminal->next_key(true), NoInputQueued) << "no key: still waiting";
    EXPECT_EQ(t.repaints, 1);
    EXPECT_EQ(t.host.text(10, 0, 10), "WORKSHEET ");
}

// Any change of size is seen, the height alone too: the screen moves to the
// window's top left and the end under it.
TEST(WindowsSize, ChangeOfHeightAloneRepaints) {
    Rig t({0, 50, 80, 25, FakeHost::BUFFER_ROWS});
    t.console->put_text("SCREEN");
    t.console->flush();
    t.host.current = {0, 45, 80, 30, FakeHost::BUFFER_ROWS};
    t.host.size_event();
    t.host.type("a");
    EXPECT_EQ(t.terminal->next_key(true), 'a');
    EXPECT_EQ(t.repaints, 1);
    EXPECT_EQ(t.host.text(45, 0, 6), "SCREEN");
    EXPECT_EQ(t.host.end_row, 70);
}

// From one size too small to another: the notice again, with the new size,
// and the end under its lines.
TEST(WindowsSize, TooSmallToAnotherTooSmallSizeRedrawsTheNotice) {
    Rig t({0, 10, 80, 24, FakeHost::BUFFER_ROWS});
    EXPECT_EQ(t.host.end_row, 17) << "under the notice's seven lines";
    t.host.current = {0, 10, 60, 20, FakeHost::BUFFER_ROWS};
    t.host.size_event();
    EXPECT_THROW(t.terminal->next_key(true), NoInputQueued);
    EXPECT_TRUE(t.terminal->too_small());
    EXPECT_EQ(t.host.text(11, 0, 38), "this window has 60 columns by 20 rows.");
    EXPECT_EQ(t.host.text(11, 38, 22), std::string(22, ' '));
    EXPECT_EQ(t.host.writes_past_the_window, 0);
}

// A window narrower than the notice's lines and shorter than the notice:
// the lines cut at its right edge, nothing written past it or under it.
TEST(WindowsSize, NoticeInAWindowNarrowerThanItsLinesStaysInside) {
    Rig t({0, 10, 30, 5, FakeHost::BUFFER_ROWS});
    ASSERT_TRUE(t.terminal->too_small());
    EXPECT_EQ(t.host.writes_past_the_window, 0);
    EXPECT_EQ(t.host.text(10, 0, 31), "tax90 needs at least 80 column.");
    EXPECT_EQ(t.host.text(11, 0, 31), "this window has 30 columns by .");
    EXPECT_EQ(t.host.text(15, 0, 3), "...") << "nothing under the window";
    EXPECT_EQ(t.host.end_row, 15) << "the end right under the window";
}

}  // namespace
}  // namespace tax90
