// The program's spine: the start screens, the frame every full screen
// shares, the loop of worksheet passes and the ways the program ends.
#pragma once

#include <span>
#include <string_view>

#include "console/console.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

// Thrown to end the program at once with the screen as it stands (F9, "Q",
// "N"); run_program catches it.
struct ProgramEnd {};

// How a worksheet pass ends when the program goes on running.
enum class PassOutcome { another_pass, end_program };

// One text of a screen: written as locate, set_colour (when the colour
// changes), put_text, end_line; the colour has background 0.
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

inline constexpr Frame DISCLAIMER_FRAME{13, 79, 219, 219, 219, 219};
inline constexpr Frame INTRODUCTION_FRAME{5, 79, 220, 221, 222, 223};
inline constexpr Frame WORKSHEET_FRAME{1, 79, 220, 221, 222, 223};
inline constexpr Frame AMENDED_FRAME{14, 78, 178, 178, 178, 178};

// Draws the frame from column 1 of the cursor's row: a top row, 20 side
// rows and a bottom row; leaves the cursor at column 1 of the row below.
void draw_frame(Console& console, const Frame& frame);

void show_disclaimer(Console& console);
void show_introduction(Console& console);
// Waits for any key, extended keys included; the key is discarded.
void wait_any_key(Console& console);
// "Would you like to try another (Y or N)": Y or y another pass; N or n
// clears the screen and ends the program; every other key is ignored.
PassOutcome ask_try_again(Console& console);

// The whole run: the start screens, then worksheet passes until one ends
// the program. A fault ends it through the fault report. The console's last
// frame is sent before returning.
void run_program(Console& console);

}  // namespace tax90
