// The start screens, the try-again question and run_program.
#include "estimator/program_flow.hpp"

#include <array>

#include "estimator/regular_estimate.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

namespace {

// The array's type and length are deduced from its entries, so a line can be added or removed
// without changing a count, but each entry has to spell out ScreenText for that to work.
constexpr std::array DISCLAIMER_TEXTS = {
    ScreenText{10, 30, LIGHT_CYAN, "DISCLAIMER"},
    ScreenText{12, 7, LIGHT_CYAN, "In no event will the Author be liable for any damages, including any"},
    ScreenText{13, 7, LIGHT_CYAN, "lost profits, lost savings, higher taxes, higher estimates, or other"},
    ScreenText{14, 7, LIGHT_CYAN, "incidental or consequential damages arising out of the use of this  "},
    ScreenText{15, 7, LIGHT_CYAN, "program, even if the Author has been advised of the possibility of  "},
    ScreenText{16, 7, LIGHT_CYAN, "such damages, or for any claim by any other party.                  "},
    // No full stop here, one on the introduction's: both kept as written.
    ScreenText{20, 20, GREEN, "Press any key to continue"},
};

constexpr std::array INTRODUCTION_TEXTS = {
    ScreenText{1, 4, LIGHT_CYAN, "90KOVRIN Version 1.0"},
    ScreenText{1, 60, LIGHT_CYAN, " Vantreluscoda"},
    ScreenText{5, 15, LIGHT_RED, "This program will estimate your 1990 Federal Income Tax."},
    ScreenText{7, 15, LIGHT_RED, "The Standard Deduction is $5,450 for Married Filing Jointly"},
    ScreenText{8, 15, LIGHT_RED, "$3,250 for Single, $4,750 for Head of Household, and $2,725"},
    ScreenText{9, 15, LIGHT_RED, "for Married Filing Separately."},
    ScreenText{11, 15, LIGHT_RED, "Personal exemption has increased to $2050 for each individual."},
    ScreenText{12, 15, LIGHT_RED, "Remember personal interest is only 10% instead of 20% in 1990."},
    ScreenText{14, 15, LIGHT_RED, "It will also estimate an AMENDED return, anytime during the"},
    ScreenText{15, 15, LIGHT_RED, "year."},
    ScreenText{17, 15, LIGHT_RED, "PLEASE SEND $5 IF YOU'D LIKE TO BE INCLUDED IN AN UPDATE."},
    ScreenText{20, 20, GREEN, "Press any key to continue."},
};

}  // namespace

void wait_any_key(Console& console) { console.wait_key(); }

// Draws without clearing, so the caller has to hand it an empty screen; run_program clears it just
// before.
void show_disclaimer(Console& console) {
    draw_frame(console, DISCLAIMER_FRAME);
    write_texts(console, DISCLAIMER_TEXTS);
    wait_any_key(console);
}

void show_introduction(Console& console) {
    // Wipes the disclaimer, whose rows 10 to 16 would otherwise show between these texts.
    console.clear_screen();
    draw_frame(console, INTRODUCTION_FRAME);
    write_texts(console, INTRODUCTION_TEXTS);
    wait_any_key(console);
}

void run_program(Console& console) {
    try {
        console.set_colour(WHITE, BLACK);
        console.clear_screen();
        console.end_line();
        show_disclaimer(console);
        show_introduction(console);
        Worksheet worksheet;
        // The body is empty because the whole pass runs in the condition; end_program stops the
        // loop, while F9 and Q leave it by ProgramEnd, caught below with nothing more to do.
        while (run_worksheet(console, worksheet) == PassOutcome::another_pass) {
        }
    } catch (const ProgramEnd&) {
    } catch (const Fault& fault) {
        console.stop_on_fault(fault);
    }
    // Stands after the handlers so that a pass ending normally and one ending by ProgramEnd both
    // send the last frame.
    console.finish();
}

}  // namespace tax90
