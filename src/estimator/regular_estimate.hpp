// One worksheet pass: the worksheet arithmetic of lines 3 to 16, the
// (R)egular or (A)mended prompt and the pause before the try-again question.
#pragma once

#include "console/console.hpp"
#include "estimator/screen_toolkit.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

// One pass over the run's worksheet, from drawing the worksheet screen to
// its end: another pass, or the end of the program. The immediate exits
// (F9, "Q") throw ProgramEnd; faults throw Fault.
PassOutcome run_worksheet(Console& console, Worksheet& worksheet);

enum class EstimateChoice { regular, amended };

// The key prompt after line 6 at row 10: "A" or "a" chooses the amended
// estimate; "R" or "r" binds the number soft keys and relabels row 10 for
// line 7; "Q" or "q" ends the program (throws ProgramEnd); "E" or "e" asks
// again; every other key is ignored.
EstimateChoice ask_regular_or_amended(Console& console);

}  // namespace tax90
