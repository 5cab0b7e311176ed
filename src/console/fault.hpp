// Faults that end the program, and the two checked helpers that every
// worksheet computation goes through: the store into a single-precision
// Amount and the division.
#pragma once

#include <stdexcept>

namespace tax90 {

// Every money value and every numeric answer.
using Amount = float;

inline constexpr int FAULT_BAD_ARGUMENT = 5;
inline constexpr int FAULT_OVERFLOW = 6;
inline constexpr int FAULT_DIVISION_BY_ZERO = 11;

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

// Rounds value to the nearest single (ties to even) and returns it. A finite
// value too large for single precision (one that rounds to infinity), an
// infinity or a NaN raises FAULT_OVERFLOW at location.
Amount store_amount(double value, int location);

// numerator / divisor in double precision. A divisor of 0 (0/0 included)
// raises FAULT_DIVISION_BY_ZERO at location.
double checked_divide(double numerator, double divisor, int location);

}  // namespace tax90
