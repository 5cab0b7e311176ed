// The ways a terminal ends a run early, thrown by the terminal of every
// edition and caught by each edition's main.
#pragma once

#include <stdexcept>

namespace tax90 {

// Thrown when the terminal has gone away (end of file or EIO on a read,
// EIO on a write): the program ends at once without writing any more.
struct TerminalGone : std::runtime_error {
    TerminalGone() : std::runtime_error("the terminal has gone away") {}
};

// Thrown when the user leaves with Ctrl+C from the notice of a window too
// small: the program ends as it does after F9, the notice left on the screen.
struct LeftAtNotice {};

}  // namespace tax90
