// The start screens, the frame, the try-again question and run_program.
#include "estimator/program_flow.hpp"

#include <array>

#include "estimator/regular_estimate.hpp"

namespace tax90 {

namespace {

constexpr std::array DISCLAIMER_TEXTS = {
    ScreenText{10, 30, 11, "DISCLAIMER"},
    ScreenText{12, 7, 11, "In no event will the Author be liable for any damages, including any"},
    ScreenText{13, 7, 11, "lost profits, lost savings, higher taxes, higher estimates, or other"},
    ScreenText{14, 7, 11, "incidental or consequential damages arising out of the use of this  "},
    ScreenText{15, 7, 11, "program, even if the Author has been advised of the possibility of  "},
    ScreenText{16, 7, 11, "such damages, or for any claim by any other party.                  "},
    ScreenText{20, 20, 2, "Press any key to continue"},
};

constexpr std::array INTRODUCTION_TEXTS = {
    ScreenText{1, 4, 11, "90KOVRIN Version 1.0"},
    ScreenText{1, 60, 11, " Vantreluscoda"},
    ScreenText{5, 15, 12, "This program will estimate your 1990 Federal Income Tax."},
    ScreenText{7, 15, 12, "The Standard Deduction is $5,450 for Married Filing Jointly"},
    ScreenText{8, 15, 12, "$3,250 for Single, $4,750 for Head of Household, and $2,725"},
    ScreenText{9, 15, 12, "for Married Filing Separately."},
    ScreenText{11, 15, 12, "Personal exemption has increased to $2050 for each individual."},
    ScreenText{12, 15, 12, "Remember personal interest is only 10% instead of 20% in 1990."},
    ScreenText{14, 15, 12, "It will also estimate an AMENDED return, anytime during the"},
    ScreenText{15, 15, 12, "year."},
    ScreenText{17, 15, 12, "PLEASE SEND $5 IF YOU'D LIKE TO BE INCLUDED IN AN UPDATE."},
    ScreenText{20, 20, 2, "Press any key to continue."},
};

constexpr int FRAME_SIDE_ROWS = 20;

}  // namespace

void write_texts(Console& console, std::span<const ScreenText> texts) {
    int colour = -1;
    for (const ScreenText& t : texts) {
        console.locate(t.row, t.column);
        if (t.colour != colour) console.set_colour(t.colour, 0);
        colour = t.colour;
        console.put_text(t.text);
        console.end_line();
    }
}

void draw_frame(Console& console, const Frame& frame) {
    console.set_colour(frame.colour, 0);
    console.put_text(repeat_char(frame.width, frame.top));
    console.end_line();
    for (int side = 0; side < FRAME_SIDE_ROWS; ++side) {
        console.put_text(repeat_char(1, frame.left));
        console.tab_to(frame.width);
        console.put_text(repeat_char(1, frame.right));
        console.end_line();
    }
    console.put_text(repeat_char(frame.width, frame.bottom));
    console.end_line();
}

void wait_any_key(Console& console) { console.wait_key(); }

void show_disclaimer(Console& console) {
    draw_frame(console, DISCLAIMER_FRAME);
    write_texts(console, DISCLAIMER_TEXTS);
    wait_any_key(console);
}

void show_introduction(Console& console) {
    console.clear_screen();
    draw_frame(console, INTRODUCTION_FRAME);
    write_texts(console, INTRODUCTION_TEXTS);
    wait_any_key(console);
}

PassOutcome ask_try_again(Console& console) {
    console.locate(23, 22);
    console.set_colour(14, 0);
    console.put_text("Would you like to try another (Y or N)");
    console.end_line();
    for (;;) {
        const KeyCode key = console.wait_key();
        if (key == 'Y' || key == 'y') return PassOutcome::another_pass;
        if (key == 'N' || key == 'n') {
            console.clear_screen();
            return PassOutcome::end_program;
        }
    }
}

void run_program(Console& console) {
    try {
        console.set_colour(15, 0);
        console.clear_screen();
        console.end_line();
        show_disclaimer(console);
        show_introduction(console);
        Worksheet worksheet;
        while (run_worksheet(console, worksheet) == PassOutcome::another_pass) {
        }
    } catch (const ProgramEnd&) {
    } catch (const Fault& fault) {
        console.stop_on_fault(fault);
    }
    console.finish();
}

}  // namespace tax90
