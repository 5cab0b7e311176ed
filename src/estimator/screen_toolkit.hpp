// What every screen of the estimator is made of: texts written at their
// cells, the block-character frame, the fields' numeric entries with the
// reserved answers and the runs of spaces of a step back, the soft keys F9
// and F10, and the ways a pass and the program end.
#pragma once

#include <span>
#include <string_view>

#include "console/amount.hpp"
#include "console/console.hpp"

namespace tax90 {

// Thrown to end the program at once with the screen as it stands (F9, "Q",
// "N" on the amended screen); run_program catches it.
struct ProgramEnd {};

// How a worksheet pass ends when the program goes on running.
enum class PassOutcome { another_pass, end_program };

// "Would you like to try another (Y or N)": Y or y another pass; N or n
// clears the screen and ends the program; every other key is ignored.
PassOutcome ask_try_again(Console& console);

// Writes text at (row, column) in the current colour: locate, put_text,
// end_line, the way every text and result of the program is written.
void print_at(Console& console, int row, int column, std::string_view text);
// The same for an amount in the "$###,###" format.
void print_amount(Console& console, int row, int column, Amount amount);

// One text of a screen, in its colour on black.
struct ScreenText {
    int row;
    int column;
    int colour;
    std::string_view text;
};

// Writes the texts in order, setting the colour only where it changes from
// the one before (the first always).
void write_texts(Console& console, std::span<const ScreenText> texts);

// A frame: its colour, the column of its right side (78 or 79) and its four
// code page 437 characters.
struct Frame {
    int colour;
    int width;
    int top;
    int left;
    int right;
    int bottom;
};

inline constexpr Frame DISCLAIMER_FRAME{LIGHT_MAGENTA, 79, 219, 219, 219, 219};
inline constexpr Frame INTRODUCTION_FRAME{MAGENTA, 79, 220, 221, 222, 223};
inline constexpr Frame WORKSHEET_FRAME{BLUE, 79, 220, 221, 222, 223};
inline constexpr Frame AMENDED_FRAME{YELLOW, 78, 178, 178, 178, 178};

// Draws the frame from column 1 of the cursor's row: a top row, 20 side
// rows and a bottom row; leaves the cursor at column 1 of the row below.
void draw_frame(Console& console, const Frame& frame);

// F9 and F10 type the exit and step-back answers: "Q"/"E" in the text
// field and at the (R)egular or (A)mended prompt, "-1"/"-2" in numbers.
void bind_text_soft_keys(Console& console);
void bind_number_soft_keys(Console& console);

// What a numeric answer means: −1 leaves the program, −2 steps back, any
// other number (negative and fractional ones included) is a value.
enum class AnswerKind { value, back, exit };
AnswerKind classify_answer(Amount answer);

// One numeric entry at (row, column) in colour on black: locate, colour,
// input_number. The caller stores and classifies the answer.
Amount read_entry(Console& console, int row, int column, int colour);

// A run of spaces written over a field's cells on a step back.
struct BlankRun {
    int row;
    int column;
    int spaces;
};

// Writes the run's spaces at its cell in the current colour.
void blank_cells(Console& console, const BlankRun& run);
void blank_cells(Console& console, std::span<const BlankRun> runs);

}  // namespace tax90
