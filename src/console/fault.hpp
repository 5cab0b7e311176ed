// Faults that end the program: their numbers, where they arose, and the
// exception that carries them to the fault report.
#pragma once

#include <array>
#include <cstddef>

namespace tax90 {

inline constexpr int FAULT_BAD_ARGUMENT = 5;
inline constexpr int FAULT_OVERFLOW = 6;
inline constexpr int FAULT_DIVISION_BY_ZERO = 11;

// Where a fault arose: the location number of the report. Every location of
// the program is here, so that two places never share one.
inline constexpr int LOCATION_INPUT_NUMBER = 1;  // a typed number beyond single precision
inline constexpr int LOCATION_LOCATE = 2;        // bad arguments of the screen operations
inline constexpr int LOCATION_SET_COLOUR = 3;
inline constexpr int LOCATION_REPEAT_CHAR = 4;
// The worksheet: 100 and the line number.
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
// The amended estimate and its installments.
inline constexpr int LOCATION_AMENDED_LINE2D = 204;
inline constexpr int LOCATION_UNPAID_BALANCE = 205;
inline constexpr int LOCATION_INSTALLMENT = 301;  // the division by the answer and its store
// The line 6 tax.
inline constexpr int LOCATION_TAX_FIRST_BRACKET = 601;
inline constexpr int LOCATION_TAX_SECOND_BRACKET = 602;
inline constexpr int LOCATION_TAX_THIRD_BRACKET = 603;
inline constexpr int LOCATION_TAX_EXCESS = 604;
inline constexpr int LOCATION_TAX_FLAT_PART = 605;
inline constexpr int LOCATION_TAX_SURCHARGE = 606;
inline constexpr int LOCATION_TAX_CAP = 607;
inline constexpr int LOCATION_TAX_FLAT_TOTAL = 608;

// A new location goes into this list too: the check below then tells a
// clash at compile time.
namespace fault_detail {
inline constexpr std::array ALL_LOCATIONS = {
    LOCATION_INPUT_NUMBER,
    LOCATION_LOCATE,
    LOCATION_SET_COLOUR,
    LOCATION_REPEAT_CHAR,
    LOCATION_LINE3,
    LOCATION_LINE4,
    LOCATION_LINE5,
    LOCATION_LINE8,
    LOCATION_LINE10,
    LOCATION_LINE11_SE_TAX,
    LOCATION_LINE13A,
    LOCATION_LINE13C,
    LOCATION_LINE14A,
    LOCATION_LINE16,
    LOCATION_AMOUNT_OWED,
    LOCATION_AMENDED_LINE2D,
    LOCATION_UNPAID_BALANCE,
    LOCATION_INSTALLMENT,
    LOCATION_TAX_FIRST_BRACKET,
    LOCATION_TAX_SECOND_BRACKET,
    LOCATION_TAX_THIRD_BRACKET,
    LOCATION_TAX_EXCESS,
    LOCATION_TAX_FLAT_PART,
    LOCATION_TAX_SURCHARGE,
    LOCATION_TAX_CAP,
    LOCATION_TAX_FLAT_TOTAL,
};
constexpr bool all_distinct() {
    for (std::size_t i = 0; i < ALL_LOCATIONS.size(); ++i)
        for (std::size_t j = i + 1; j < ALL_LOCATIONS.size(); ++j)
            if (ALL_LOCATIONS[i] == ALL_LOCATIONS[j]) return false;
    return true;
}
}  // namespace fault_detail
static_assert(fault_detail::all_distinct(), "two places of the program share a fault location");

// Thrown to end the program with a fault report. The number is one of the
// FAULT_ constants, the location a non-negative number telling where the
// fault arose. The program's top level catches it and calls
// Console::stop_on_fault.
struct Fault {
    int number;
    int location;
};

// Throws Fault{number, location}.
[[noreturn]] void raise_fault(int number, int location);

}  // namespace tax90
