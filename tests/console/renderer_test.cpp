// The renderer checked against a real terminal emulator: whatever the
// frames, the emulator must end up showing the model cell for cell; and the
// small updates must stay small.
#include <gtest/gtest.h>

#include <random>

#include <vterm.h>

#include "console/code_page.hpp"
#include "console/renderer.hpp"
#include "console/screen.hpp"

namespace tax90 {
namespace {

// PC palette number of each ANSI colour index 0-15.
constexpr int PC_OF_ANSI[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A libvterm terminal fed with the renderer's output and read back cell by cell. Each object must
// stay where it was constructed: libvterm keeps its address for the callback, and the destructor
// frees the terminal.
class Emulator {
public:
    Emulator() : vt_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)) {
        // Without this, libvterm would not join multi-byte characters into the Unicode values that
        // differs_from compares.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // Static because libvterm keeps the pointer and does not copy the structure. The braces
        // zero the callbacks that are not set.
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
                if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible_ = value->boolean != 0;
                return 1;
            };
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        // Comes after the callbacks are installed, so that a cursor state reported by the reset
        // reaches cursor_visible_.
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // Empty when the emulator shows the model; else the first difference.
    std::string differs_from(const Screen& model) const {
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                VTermScreenCell c{};
                // The model counts rows and columns from 1, libvterm from 0.
                vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
                const Cell& m = model.cell(row, column);
                // Code 0 in the model and an empty cell in the emulator both count as a space, so
                // erased and written blanks compare equal.
                const char32_t want = m.code == 0 ? U' ' : CP437_UNICODE[m.code];
                const char32_t got = c.chars[0] == 0 ? U' ' : c.chars[0];
                const std::string at = "row " + std::to_string(row) + " column " + std::to_string(column);
                if (got != want) return at + ": character";
                // The emulator holds ANSI numbers, the model PC ones: SGR 44 is ANSI colour 4,
                // which the table turns into PC colour 1. A colour that is not a palette index
                // counts as a difference.
                if (!VTERM_COLOR_IS_INDEXED(&c.bg) || PC_OF_ANSI[c.bg.indexed.idx] != m.colour.background)
                    return at + ": background";
                if (want == U' ') continue;  // a blank shows only its background
                if (!VTERM_COLOR_IS_INDEXED(&c.fg) || PC_OF_ANSI[c.fg.indexed.idx] != m.colour.foreground)
                    return at + ": foreground";
                if (static_cast<bool>(c.attrs.blink) != m.colour.blink) return at + ": blink";
            }
        }
        return {};
    }
    bool cursor_visible() const { return cursor_visible_; }
    std::pair<int, int> cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return {p.row + 1, p.col + 1};
    }

private:
    VTerm* vt_;
    // Belongs to vt_ and goes with it, so the destructor does not free it separately.
    VTermScreen* screen_;
    bool cursor_visible_ = true;
};

// With and without erases filling with the background colour.
class RandomFrames : public testing::TestWithParam<bool> {};

TEST_P(RandomFrames, EmulatorShowsTheModel) {
    std::mt19937 random(1990);
    Screen model;
    // Renderer, model and emulator live through all 300 frames, because a frame may send only what
    // changed since the last one and errors can build up.
    Renderer renderer;
    renderer.set_background_erase(GetParam());
    Emulator emulator;
    int erases = 0;  // frames that erased blanks
    const std::uint8_t codes[] = {' ', 'A', 'z', '$', '0', 219, 220, 221, 222, 223, 178, 130, 0};
    for (int frame = 0; frame < 300; ++frame) {
        // From 0 to 39 changes, so some frames differ in nothing but the cursor.
        const int changes = static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
            const auto op = random() % 10;
            model.locate(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1);
            model.set_colour(static_cast<int>(random() % 32), static_cast<int>(random() % 8));
            if (op == 0) {
                model.clear_screen();
            } else if (op == 1) {
                model.end_line();  // may scroll rows 1-24
            } else {
                std::string text(random() % 12, ' ');
                for (char& c : text) c = static_cast<char>(codes[random() % sizeof codes]);
                model.put_text(text);
            }
        }
        const bool visible = random() % 2 == 0;
        const std::string bytes = renderer.render(model, visible);
        // The text codes contain no capital X, so an X in the output can come only from an erase
        // sequence. A frame adds at most 1, even with both kinds of erase in it.
        erases += bytes.find("\x1b[K") != std::string::npos || bytes.find("X") != std::string::npos ? 1 : 0;
        emulator.feed(bytes);
        const std::string difference = emulator.differs_from(model);
        // Stops at the first bad frame, since the later ones would start from a wrong screen.
        ASSERT_EQ(difference, "") << "after frame " << frame;
        ASSERT_EQ(emulator.cursor_visible(), visible) << "after frame " << frame;
        // A hidden cursor may be left anywhere, so its position is checked only when it shows.
        if (visible) {
            EXPECT_EQ(emulator.cursor(), std::make_pair(model.row(), model.column())) << "after frame " << frame;
        }
    }
    if (GetParam()) {
        EXPECT_GT(erases, 20) << "the erase paths are exercised";
    } else {
        EXPECT_EQ(erases, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderer, RandomFrames, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "erases" : "spaces_only"; });

TEST(Renderer, WithoutBackgroundEraseBlanksAreAlwaysWritten) {
    Screen model;
    Renderer renderer;
    model.put_text(std::string(80 * 20, 'x'));
    // The first frame clears the terminal in any case, so its bytes are not examined; the checks
    // are on the second.
    renderer.render(model, false);
    model.clear_screen();
    const std::string frame = renderer.render(model, false);
    EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b[K"), std::string::npos);
    EXPECT_EQ(frame.find('X'), std::string::npos);
    // 80 * 20 = 1600 cells turn from x to blank, and each needs at least its own space.
    EXPECT_GE(frame.size(), 1600U);
}

TEST(Renderer, WithBackgroundEraseAClearedScreenIsOneErase) {
    Screen model;
    Renderer renderer;
    renderer.set_background_erase(true);
    model.set_colour(14, 1);
    model.put_text(std::string(80 * 20, 'x'));
    renderer.render(model, false);
    model.set_colour(7, 0);
    model.clear_screen();
    // The background is set before the erase, because the erase fills with the colour in force at
    // that moment.
    EXPECT_EQ(renderer.render(model, false), "\x1b[40m\x1b[2J");
    model.set_colour(7, 2);
    model.locate(5, 1);
    model.put_text(std::string(80, ' '));
    EXPECT_EQ(renderer.render(model, false), "\x1b[5H\x1b[42m\x1b[K") << "a row's end is one erase";
}

// The random frames seldom leave a kept character in the last column
// beside a run of new blanks: the erase of the run must stop short of it.
TEST(Renderer, BlanksUpToColumn79KeepTheCharacterInColumn80) {
    // The blanks end at column 79 in both cases: ten from column 70 and four from column 76, a
    // longer and a shorter run.
    for (const int first_blank : {70, 76}) {
        SCOPED_TRACE("blanks from column " + std::to_string(first_blank));
        Screen model;
        Renderer renderer;
        renderer.set_background_erase(true);
        Emulator emulator;
        model.locate(3, 60);
        // Columns 60 to 80, so the last x sits at the right edge.
        model.put_text(std::string(21, 'x'));
        emulator.feed(renderer.render(model, false));
        model.locate(3, first_blank);
        model.put_text(std::string(static_cast<std::size_t>(80 - first_blank), ' '));
        emulator.feed(renderer.render(model, false));
        // Checks the setup itself: the model must still hold the x, or the comparison below would
        // prove nothing.
        ASSERT_EQ(model.cell(3, 80).code, 'x');
        EXPECT_EQ(emulator.differs_from(model), "");
    }
}

TEST(Renderer, EchoOfOneCharacterIsTheCharacterItself) {
    Screen model;
    Renderer renderer;
    model.locate(3, 30);
    model.set_colour(9, 0);
    model.put_text("? ");
    renderer.render(model, true);
    model.put_text("5");
    // Colour and cursor are already right after the previous frame, so no sequence may come before
    // the digit.
    EXPECT_EQ(renderer.render(model, true), "5");
    model.cursor_back();
    model.store_char(' ');
    EXPECT_LE(renderer.render(model, true).size(), 3U) << "a rub-out is a step back, a space and a step back";
    EXPECT_EQ(renderer.render(model, true), "") << "nothing changed, nothing sent";
}

TEST(Renderer, FirstFrameClearsTheTerminalAndInvalidateRepaints) {
    Screen model;
    Renderer renderer;
    model.put_text("x");
    const std::string first = renderer.render(model, false);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0U);
    EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(renderer.render(model, false), "");
    renderer.invalidate();
    Emulator emulator;
    // Puts text and a colour on the terminal that the renderer knows nothing of. Without
    // invalidate the unchanged model would send nothing, as just shown, and the text would stay.
    emulator.feed("garbage on the terminal\x1b[41m");
    emulator.feed(renderer.render(model, false));
    EXPECT_EQ(emulator.differs_from(model), "");
}

TEST(Renderer, ColourChangesAreOneSequenceAndNotRepeated) {
    Screen model;
    Renderer renderer;
    // Gets the first frame's clearing out of the way, so that the next output holds only the
    // change.
    renderer.render(model, false);
    model.set_colour(14, 1);
    model.put_text("ab");
    const std::string frame = renderer.render(model, false);
    // The colours are sent before the a and not again before the b, which has the same ones.
    EXPECT_EQ(frame, "\x1b[H\x1b[93;44mab") << "foreground and background in one SGR";
}

}  // namespace
}  // namespace tax90
