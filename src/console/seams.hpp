// The console's two seams to the outside: the keys the user types come in
// through a KeySource, the frames of bytes for the terminal go out through a
// TerminalOutput (or, for a console drawn cell by cell, the screen model
// itself through a CellOutput). The real terminal, the browser's, the
// Windows console and the tests' doubles each implement them; nothing above
// them knows which one it runs on.
#pragma once

#include <optional>
#include <string_view>

#include "console/key_codes.hpp"

namespace tax90 {

class Screen;

// Yields the keys the user types.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The next key. With wait false it returns nothing at once when no key
    // is waiting; with wait true it blocks (without spinning) until a key
    // arrives.
    virtual std::optional<KeyCode> next_key(bool wait) = 0;
};

// Takes each frame of bytes for the terminal, whole.
class TerminalOutput {
public:
    virtual ~TerminalOutput() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Takes each frame as the screen model, for an output that draws cells
// rather than bytes: it compares the model with what it shows itself.
class CellOutput {
public:
    virtual ~CellOutput() = default;
    // The cursor is to be shown at the model's cursor when cursor_visible,
    // hidden otherwise.
    virtual void show(const Screen& screen, bool cursor_visible) = 0;
};

}  // namespace tax90
