// Texts, frames, numeric entries, blanking and the soft-key bindings.
#include "estimator/screen_toolkit.hpp"

#include <string>

#include "estimator/worksheet.hpp"

namespace tax90 {

namespace {

// Turns screen work into calls on the Console passed in and keeps nothing between calls, so the
// cursor and colour left on the console are what one call hands to the next. Positioned text goes
// through print_at, which neither sets nor restores a colour; a caller of it or of blank_cells
// must have set the colour first. What F9 and F10 type in a numeric field are the same two answers
// that classify_answer tells apart from values.
constexpr std::string_view ENTER = "\r";
constexpr int FRAME_SIDE_ROWS = 20;

}  // namespace

void print_at(Console& console, int row, int column, std::string_view text) {
    console.locate(row, column);
    console.put_text(text);
    console.end_line();
}

void print_amount(Console& console, int row, int column, Amount amount) { print_at(console, row, column, format_amount(amount)); }

void write_texts(Console& console, std::span<const ScreenText> texts) {
    // No screen colour is -1, so the first text sets its own colour whatever the console had
    // before.
    int colour = -1;
    for (const ScreenText& t : texts) {
        // The colour is set before the cursor moves; moving writes nothing.
        if (t.colour != colour) console.set_colour(t.colour, BLACK);
        colour = t.colour;
        print_at(console, t.row, t.column, t.text);
    }
}

void draw_frame(Console& console, const Frame& frame) {
    console.set_colour(frame.colour, BLACK);
    console.put_text(repeat_char(frame.width, frame.top));
    console.end_line();
    for (int side = 0; side < FRAME_SIDE_ROWS; ++side) {
        console.put_text(repeat_char(1, frame.left));
        // The right-hand character lands in the last column of the top row, so the sides meet the
        // corners.
        console.tab_to(frame.width);
        console.put_text(repeat_char(1, frame.right));
        console.end_line();
    }
    console.put_text(repeat_char(frame.width, frame.bottom));
    console.end_line();
}

void bind_text_soft_keys(Console& console) {
    // The Enter in the bound text ends the entry, so one key press answers the field.
    console.define_soft_key(9, std::string("Q").append(ENTER));
    console.define_soft_key(10, std::string("E").append(ENTER));
}

void bind_number_soft_keys(Console& console) {
    console.define_soft_key(9, std::string("-1").append(ENTER));
    console.define_soft_key(10, std::string("-2").append(ENTER));
}

AnswerKind classify_answer(Amount answer) {
    if (answer == ANSWER_BACK) return AnswerKind::back;
    if (answer == ANSWER_EXIT) return AnswerKind::exit;
    return AnswerKind::value;
}

Amount read_entry(Console& console, int row, int column, int colour) {
    console.locate(row, column);
    console.set_colour(colour, BLACK);
    return console.input_number();
}

void blank_cells(Console& console, const BlankRun& run) {
    // The count must not be negative: the cast would turn it into a huge length and std::string
    // would throw.
    print_at(console, run.row, run.column, std::string(static_cast<std::size_t>(run.spaces), ' '));
}

void blank_cells(Console& console, std::span<const BlankRun> runs) {
    for (const BlankRun& run : runs) blank_cells(console, run);
}

PassOutcome ask_try_again(Console& console) {
    console.set_colour(YELLOW, BLACK);
    print_at(console, 23, 22, "Would you like to try another (Y or N)");
    for (;;) {
        const KeyCode key = console.wait_key();
        if (key == 'Y' || key == 'y') return PassOutcome::another_pass;
        if (key == 'N' || key == 'n') {
            console.clear_screen();
            return PassOutcome::end_program;
        }
    }
}

}  // namespace tax90
