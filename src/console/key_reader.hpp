// Keys from a stream of terminal input bytes, for any terminal: the bytes
// are buffered as they arrive and decoded one key at a time, with a short
// wait for the rest of an escape sequence (a lone Esc is told from the
// start of a sequence only that way).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_codes.hpp"

namespace tax90 {

// Where a KeyReader's bytes come from.
class ByteSource {
public:
    enum class Wake {
        bytes,        // input was appended
        timeout,      // the time passed with no input
        interrupted,  // something else came first (a signal); nothing appended
    };
    virtual ~ByteSource() = default;
    // Waits up to timeout_ms (0: not at all, -1: without limit) for input
    // and appends what has arrived to `bytes`.
    virtual Wake wait_for_bytes(std::string& bytes, int timeout_ms) = 0;
    // While true, keys already buffered are held back, in order (a window
    // too small to show the screen).
    virtual bool holding_keys() const { return false; }
};

class KeyReader {
public:
    // The next key from the bytes buffered and those the source brings.
    // With wait false it returns nothing when no whole key has arrived;
    // with wait true it waits for one. After a proper prefix of a sequence
    // (a lone Esc included) it waits ESCAPE_WAIT_MS for the rest, even with
    // wait false. Bytes that make no key are dropped whole.
    std::optional<KeyCode> next_key(ByteSource& source, bool wait);
    // Forgets every byte buffered and not yet read.
    void discard() {
        buffer_.clear();
        read_ = 0;
    }
    // The bytes buffered and not yet read.
    std::string_view unread() const { return std::string_view(buffer_).substr(read_); }

private:
    // Asks the source for more; the bytes already read go first.
    ByteSource::Wake wait_for_bytes(ByteSource& source, int timeout_ms);

    // Bytes before read_ have been decoded. They are dropped only when more
    // input is appended, so that a long paste is not shifted once per key.
    std::string buffer_;
    std::size_t read_ = 0;
};

}  // namespace tax90
