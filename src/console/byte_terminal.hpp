// The frames of a terminal that takes bytes: each frame rendered to the
// bytes that bring the terminal up to date, written to a TerminalOutput.
#pragma once

#include "console/renderer.hpp"
#include "console/seams.hpp"

namespace tax90 {

class ByteTerminal : public FrameOutput {
public:
    explicit ByteTerminal(TerminalOutput& output) : output_(output) {}

    // Writes what changed since the last frame; nothing when nothing did.
    // The screen is remembered (not copied) for repaint(), so it must stay
    // alive while this output is used.
    void show(const Screen& screen, bool cursor_visible) override;
    // Paints the last frame shown again, whole, on a terminal that has lost
    // what it showed (after a resize or a resume); nothing before the first
    // frame.
    void repaint();
    // Whether the terminal fills erased cells with the current background
    // colour, so that blanks may be sent as erases. Off at first.
    void set_background_erase(bool on) { renderer_.set_background_erase(on); }

private:
    TerminalOutput& output_;
    Renderer renderer_;
    const Screen* last_screen_ = nullptr;
    bool last_cursor_visible_ = false;
};

}  // namespace tax90
