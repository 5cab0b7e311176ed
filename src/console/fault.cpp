// Fault raising and the checked store and division.
#include "console/fault.hpp"

#include <cmath>

namespace tax90 {

void raise_fault(int number, int location) { throw Fault{number, location}; }

Amount store_amount(double value, int location) {
    const auto stored = static_cast<float>(value);
    if (!std::isfinite(stored)) raise_fault(FAULT_OVERFLOW, location);
    return stored;
}

double checked_divide(double numerator, double divisor, int location) {
    if (divisor == 0.0) raise_fault(FAULT_DIVISION_BY_ZERO, location);
    return numerator / divisor;
}

}  // namespace tax90
