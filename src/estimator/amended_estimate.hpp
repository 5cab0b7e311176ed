// The amended estimate screen: line 6 tax against the overpayment applied,
// the payments made and the withholding to come, the unpaid balance, the
// installment schedule and the screen's own try-again question.
#pragma once

#include "console/console.hpp"
#include "estimator/screen_toolkit.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

// The rest of a worksheet pass once "A" is chosen: binds F9 and F10 to "-1"
// and "-2", clears the screen and draws the amended screen, reads entries
// 2a, 2b and 2c at column 45 (F10 steps back, F9 throws ProgramEnd with the
// screen as it stands), shows 2d and the unpaid balance (0 when line 1 is
// below 2d), runs the installment schedule and then asks "WOULD YOU LIKE
// ANOTHER (Y/N)?". Y or y gives another_pass; N or n gives end_program with
// the amended screen left on it; every other key is ignored. Sets every
// amended_ member of the worksheet afresh on each call; 2d or the balance
// beyond single precision raises FAULT_OVERFLOW.
PassOutcome run_amended_estimate(Console& console, Worksheet& worksheet);

}  // namespace tax90
