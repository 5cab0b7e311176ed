// The screens of a headless run of the program, recorded as frames: a copy
// of the screen model each time the program waits for a key, and the last
// screen it leaves. Renderers are then compared on the same frames.
#pragma once

#include <string_view>
#include <vector>

#include "console/key_codes.hpp"
#include "console/screen.hpp"

namespace tax90::bench {

// KEY_NONE marks the last frame, shown after the program has ended.
inline constexpr KeyCode KEY_NONE = -1;

struct RecordedFrame {
    Screen screen;        // cells, cursor and colour as the program showed them
    bool cursor_visible;  // the console's cursor shown (line entry, and the end)
    KeyCode answered_by;  // the key the program then read; KEY_NONE for the last
};

struct RecordedRun {
    std::vector<RecordedFrame> frames;
    // What the program itself sent through its console for the same run:
    // it renders once at each wait and once at the end, so these must
    // equal a fresh renderer's bytes over the frames.
    std::size_t program_bytes = 0;
};

// Runs run_program headless on keys (one key per character, '\r' is
// Enter) and records a frame at every wait for a key and one after the
// end. Throws std::runtime_error when the program waits past the last key
// or ends with keys left over: the script does not fit the program.
RecordedRun record_run(std::string_view keys);

// "Enter", "Space", "Bksp", "'x'", "ext 68", or "end" for KEY_NONE.
std::string key_name(KeyCode key);

}  // namespace tax90::bench
