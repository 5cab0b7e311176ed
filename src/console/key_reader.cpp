// The key-reading loop over a byte buffer: decode what is there, wait
// briefly for the rest of a sequence, then decide.
#include "console/key_reader.hpp"

#include "console/key_decoder.hpp"

namespace tax90 {

ByteSource::Wake KeyReader::wait_for_bytes(ByteSource& source, int timeout_ms) {
    buffer_.erase(0, read_);
    read_ = 0;
    return source.wait_for_bytes(buffer_, timeout_ms);
}

std::optional<KeyCode> KeyReader::next_key(ByteSource& source, bool wait) {
    for (;;) {
        if (read_ < buffer_.size() && !source.holding_keys()) {
            DecodedKey decoded = decode_key(unread(), true);
            if (decoded.status == DecodedKey::Status::need_more) {
                // The rest of a sequence, or a lone Esc: wait briefly, only now.
                if (wait_for_bytes(source, ESCAPE_WAIT_MS) != ByteSource::Wake::timeout) continue;
                decoded = decode_key(unread(), false);
            }
            read_ += decoded.length;
            if (decoded.status == DecodedKey::Status::key) return decoded.key;
            continue;
        }
        // Something that interrupts the wait (a resize, a resume) may have
        // made held keys deliverable: look at the buffer again first.
        if (wait_for_bytes(source, wait ? -1 : 0) == ByteSource::Wake::timeout) return std::nullopt;
    }
}

}  // namespace tax90
