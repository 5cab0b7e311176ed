// Fault raising.
#include "console/fault.hpp"

namespace tax90 {

void raise_fault(int number, int location) { throw Fault{number, location}; }

}  // namespace tax90
