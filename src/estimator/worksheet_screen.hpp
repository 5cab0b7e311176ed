// The worksheet screen, the filing-status field and the protocol every
// numeric field follows: the soft keys F9 and F10, the reserved answers,
// the cells blanked on a step back and where each step back leads.
#pragma once

#include <array>

#include "console/console.hpp"
#include "estimator/screen_toolkit.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

// Clears the screen and draws the worksheet: the blue frame, the title and
// hint rows, the filing-status help and every line label. Leaves colour 12.
void draw_worksheet_screen(Console& console);

// The steps of a worksheet pass, in their forward order.
enum class WorksheetStep {
    filing_status,
    dependents,
    line1,
    line2,
    regular_or_amended,
    line7,
    line9,
    line11_income,
    line12,
    line13b,
    line14b,
    line15,
    overpayment,
    pause,
    try_again,
};

// What some fields do besides the protocol.
enum class FieldExtra {
    none,
    standard_deduction_label,  // line 2: an answer 0 relabels row 5
    itemized_label,            // line 7: a step back writes row 5's label back
    clear_help_rows,           // line 15: every answer blanks rows 18 and 19
};

// One numeric field of the worksheet.
struct NumberField {
    WorksheetStep step;
    Amount Worksheet::*member;
    int row;
    int column;
    int colour;
    FieldExtra before_checks;
    std::array<BlankRun, 2> blanked_on_back;  // the back target's cell, then its own
    FieldExtra also_on_back;
    WorksheetStep back_target;
};

extern const std::array<NumberField, 12> NUMBER_FIELDS;

// The field of a step; the step must be a numeric field's.
const NumberField& number_field(WorksheetStep step);

// The filing-status field: binds the text soft keys, reads the answer at
// row 2, column 30 in colour 9 and stores it; a recognised answer sets the
// standard deduction. "Q" or "q" ends the program (throws ProgramEnd); "E"
// or "e" blanks the cell and asks again; any other answer blanks the four
// help rows and returns.
void read_filing_status(Console& console, Worksheet& worksheet);

// One numeric field: reads and stores the answer (whatever it is), takes
// the field's step before the checks, then: −2 blanks the two cells of the
// field's table row, takes its back step and returns `back`; −1 ends the
// program (throws ProgramEnd); any other number returns `value`. The
// dependents field binds the number soft keys first.
AnswerKind read_number_field(Console& console, Worksheet& worksheet, const NumberField& field);

}  // namespace tax90
