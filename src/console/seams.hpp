// The console's two seams to the outside: the keys the user types come in
// through a KeySource, and each frame (the screen model and whether the
// cursor shows) goes out through a FrameOutput. The real terminal, the
// browser's, the Windows console and the tests' doubles each implement
// them; nothing above them knows which one it runs on. A terminal that
// takes bytes implements FrameOutput with a ByteTerminal, which renders
// each frame to a TerminalOutput.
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

// Takes each frame: the screen model, compared by the output with what it
// shows itself, and the cursor.
class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // The cursor is to be shown at the model's cursor when cursor_visible,
    // hidden otherwise.
    virtual void show(const Screen& screen, bool cursor_visible) = 0;
};

// Takes the bytes of each frame for a byte terminal, whole.
class TerminalOutput {
public:
    virtual ~TerminalOutput() = default;
    virtual void write(std::string_view bytes) = 0;
};

}  // namespace tax90
