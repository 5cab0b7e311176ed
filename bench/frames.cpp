// Recording frames: a key source that copies the console's screen each time
// the program waits, in front of the scripted keys.
#include "frames.hpp"

#include <stdexcept>
#include <string>

#include "console/byte_terminal.hpp"
#include "console/console.hpp"
#include "console/terminal.hpp"
#include "estimator/program_flow.hpp"
#include "support/scripted_keys.hpp"

namespace tax90::bench {

namespace {

// The console flushes just before it blocks for a key, so a copy taken
// here is the frame the terminal shows while the program waits.
class RecordingKeys : public KeySource {
public:
    RecordingKeys(std::string_view keys, std::vector<RecordedFrame>& frames) : keys_(keys), frames_(frames) {}
    void watch(const Console& console) { console_ = &console; }

    std::optional<KeyCode> next_key(bool wait) override {
        if (wait && console_ != nullptr) frames_.push_back({console_->screen(), console_->cursor_visible(), KEY_NONE});
        std::optional<KeyCode> key = keys_.next_key(wait);
        if (wait && key) frames_.back().answered_by = *key;
        return key;
    }
    std::size_t left() const { return keys_.left(); }

private:
    test::ScriptedKeys keys_;
    std::vector<RecordedFrame>& frames_;
    const Console* console_ = nullptr;
};

}  // namespace

RecordedRun record_run(std::string_view keys) {
    RecordedRun run;
    RecordingKeys source(keys, run.frames);
    test::CapturingOutput output;
    ByteTerminal frames(output);
    // As the program runs in an xterm, whose erases fill with the background.
    frames.set_background_erase(erases_with_background("xterm-256color"));
    Console console(source, frames);
    source.watch(console);
    try {
        run_program(console);
    } catch (const test::ScriptExhausted&) {
        throw std::runtime_error("the program waited for a key after the last one of the script (" +
                                 std::to_string(run.frames.size()) + " frames)");
    }
    if (source.left() != 0)
        throw std::runtime_error("the program ended with " + std::to_string(source.left()) + " keys of the script unread");
    run.frames.push_back({console.screen(), console.cursor_visible(), KEY_NONE});
    run.program_bytes = output.total_bytes;
    return run;
}

std::string key_name(KeyCode key) {
    if (key == KEY_NONE) return "end";
    if (key == KEY_ENTER) return "Enter";
    if (key == ' ') return "Space";
    if (key == KEY_BACKSPACE || key == 127) return "Bksp";
    if (is_extended(key)) return "ext " + std::to_string(key - EXTENDED_KEY);
    if (key > 32 && key < 127) return std::string{'\'', static_cast<char>(key), '\''};
    return "code " + std::to_string(key);
}

}  // namespace tax90::bench
