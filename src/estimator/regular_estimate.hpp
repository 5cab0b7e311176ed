// One worksheet pass: the worksheet arithmetic of lines 3 to 16, the
// (R)egular or (A)mended prompt and the pause before the try-again question.
#pragma once

#include "console/console.hpp"
#include "estimator/program_flow.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

// Fault locations: one for each stored computation of the worksheet.
inline constexpr int LOCATION_LINE3 = 103;
inline constexpr int LOCATION_LINE4 = 104;
inline constexpr int LOCATION_LINE5 = 105;
inline constexpr int LOCATION_LINE8 = 108;
inline constexpr int LOCATION_LINE10 = 110;
inline constexpr int LOCATION_LINE11_SE_TAX = 111;
inline constexpr int LOCATION_LINE13A = 113;
inline constexpr int LOCATION_LINE13C = 114;
inline constexpr int LOCATION_LINE14A = 115;
inline constexpr int LOCATION_LINE16 = 116;
inline constexpr int LOCATION_AMOUNT_OWED = 117;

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
