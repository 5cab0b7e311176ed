// Whole expected screens, one file per screen in tests/golden/: 25 lines of
// 80 characters as UTF-8, the code page 437 block glyphs as their Unicode
// characters. The browser edition's tests read the same files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/pty_harness.hpp"

namespace tax90::test {

// The rows of tests/golden/<name>.txt. Throws std::runtime_error when the
// file is missing or not 25 lines of 80 characters.
std::vector<std::string> load_golden(std::string_view name);

// Empty when the terminal shows the golden screen; otherwise the first row
// that differs, with both texts, and the whole screen.
std::string golden_difference(const PtyProgram& program, std::string_view name);

// A screen condition: the terminal shows the golden screen, every row.
PtyProgram::ScreenCondition shows_golden(std::string_view name);

}  // namespace tax90::test
