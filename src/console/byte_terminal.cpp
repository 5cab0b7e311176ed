// Rendering each frame for a byte terminal, and the repaint after the
// terminal has lost what it showed.
#include "console/byte_terminal.hpp"

#include <string>

namespace tax90 {

void ByteTerminal::show(const Screen& screen, bool cursor_visible) {
    last_screen_ = &screen;
    last_cursor_visible_ = cursor_visible;
    const std::string frame = renderer_.render(screen, cursor_visible);
    if (!frame.empty()) output_.write(frame);
}

void ByteTerminal::repaint() {
    renderer_.invalidate();
    if (last_screen_ != nullptr) show(*last_screen_, last_cursor_visible_);
}

}  // namespace tax90
