// The installment schedule of the amended estimate: up to four questions on
// which due dates are still ahead, and the rows that spread the unpaid
// balance evenly over them.
#pragma once

#include "console/console.hpp"
#include "estimator/screen_toolkit.hpp"
#include "estimator/worksheet.hpp"

namespace tax90 {

// How the questions end when the program goes on: the installment rows were
// written (or, for Return at the last question, none are due), or the user
// stepped back from question 2 (the caller asks its entry 2c again).
enum class InstallmentOutcome { rows_written, back };

// Asks the date questions on rows 10 to 15 of the amended screen, answers
// read at column 45 in colour 14, and writes the chosen installment rows
// (rows 15 to 18) with worksheet.amended_unpaid_balance divided by the
// answer that chose them. Each answer is stored in amended_date_answer; the
// chosen quotient, 0 when negative, in amended_installment. A step back
// from question 1 asks it again (blanking the 2c answer on row 7), from
// questions 3 and 4 the question before; from question 2 it returns `back`.
// Return (0) at question 4 writes no row. A quotient beyond single
// precision raises FAULT_OVERFLOW at LOCATION_INSTALLMENT. Every call starts
// at question 1.
InstallmentOutcome show_installments(Console& console, Worksheet& worksheet);

}  // namespace tax90
