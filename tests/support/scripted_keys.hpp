// Test doubles for the console's two seams: keys played from a script, and
// a byte output that keeps the frames; plus a console wired to both.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/byte_terminal.hpp"
#include "console/console.hpp"
#include "console/key_codes.hpp"

namespace tax90::test {

// Thrown when the program waits for a key past the end of the script, so
// that a test never hangs.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the program waited for a key past the end of the script") {}
};

inline constexpr KeyCode F9 = extended_key(PC_F1 + 8);
inline constexpr KeyCode F10 = extended_key(PC_F1 + 9);

// One step of a script: a line typed and ended with Enter, or one key.
using Step = std::variant<std::string, KeyCode>;

class ScriptedKeys : public KeySource {
public:
    ScriptedKeys() = default;
    // Every character of text is one key ('\r' is Enter).
    explicit ScriptedKeys(std::string_view text) { type(text); }
    void type(std::string_view text);
    // A line typed and ended with Enter.
    void line(std::string_view text);
    void press(KeyCode key) { keys_.push_back(key); }
    // Every step in order: lines with their Enter, keys as they are.
    void play(const std::vector<Step>& steps);
    std::optional<KeyCode> next_key(bool wait) override;
    std::size_t left() const { return keys_.size(); }

private:
    std::deque<KeyCode> keys_;
};

class CapturingOutput : public TerminalOutput {
public:
    void write(std::string_view bytes) override {
        frames.emplace_back(bytes);
        total_bytes += bytes.size();
    }
    std::vector<std::string> frames;
    std::size_t total_bytes = 0;
};

// A console on scripted keys, for headless tests.
struct ScriptedConsole {
    ScriptedKeys keys;
    CapturingOutput output;
    ByteTerminal frames{output};
    Console console{keys, frames};

    // Text of row (1-25) from column, count characters (to the row's end
    // when count is 0).
    std::string text(int row, int column = 1, int count = 0) const;
};

}  // namespace tax90::test
