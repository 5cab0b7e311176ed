// Fuzz target for the key decoder, fed the way the terminal's read loop feeds
// it: reads appended to a buffer, the first key decoded from the start, a
// "need more" answered by waiting for the next read or, when the wait runs
// out, by deciding with more_may_follow false.
//
// Input: byte 0 holds in its low 3 bits the number n of read-plan bytes that
// follow; the rest is what the terminal sends. Each plan byte gives the size
// of one read (1 + low 4 bits, the plan repeating) and, in bit 7, whether the
// short wait runs out before that read arrives. With n = 0 every byte
// arrives in one read.
//
// The keys must not depend on how the bytes were split into reads, as long as
// every wait is answered by the next read. A wait that runs out does change
// them, and must: Esc typed alone and then [A typed later are the keys Esc,
// '[' and 'A', while the same bytes in one read are Up. So the input's keys
// are compared across splits only when no wait ran out; with a timeout only
// the per-call rules are checked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.hpp"

namespace {

using tax90::DecodedKey;
using tax90::KeyCode;

std::string_view g_input;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_keys: %s; bytes (%zu): ", what, g_input.size());
    for (unsigned char c : g_input) std::fprintf(stderr, "\\x%02x", c);
    std::fputc('\n', stderr);
    std::abort();
}

// One call with the rules every answer follows.
DecodedKey decode(std::string_view bytes, bool more_may_follow) {
    const DecodedKey d = tax90::decode_key(bytes, more_may_follow);
    switch (d.status) {
    case DecodedKey::Status::need_more:
        if (!more_may_follow) finding("need_more although no more bytes can come");
        if (d.length != 0) finding("need_more with a length");
        break;
    case DecodedKey::Status::key:
        if (d.key < 0 || d.key >= tax90::EXTENDED_KEY + 256) finding("key code out of range");
        [[fallthrough]];
    case DecodedKey::Status::drop:
        if (d.length < 1 || d.length > bytes.size()) finding("length outside 1..buffer");
        if (d.status == DecodedKey::Status::drop && d.key != 0) finding("drop with a key code");
        break;
    default:
        finding("unknown status");
    }
    // A single-byte ASCII code other than Esc is always one key by itself,
    // whatever follows it.
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80 && first != 0x1b) {
        KeyCode want = first;
        if (first == 0) want = tax90::extended_key(3);
        if (first == 10) want = tax90::KEY_ENTER;
        if (first == 127) want = tax90::KEY_BACKSPACE;
        if (d.status != DecodedKey::Status::key || d.length != 1 || d.key != want)
            finding("ASCII byte not decoded as its own key");
    }
    return d;
}

struct Read {
    std::size_t size;
    bool wait_runs_out;
};

struct Outcome {
    std::vector<KeyCode> keys;
    bool a_wait_ran_out = false;
};

// The read loop: `reads` split the input in order.
Outcome play(std::string_view input, const std::vector<Read>& reads) {
    Outcome out;
    std::string buffer;
    std::size_t consumed = 0;
    std::size_t next_read = 0;
    std::size_t offset = 0;
    auto arrive = [&] {
        const Read& r = reads[next_read++];
        buffer.append(input.substr(offset, r.size));
        offset += r.size;
    };
    std::vector<bool> timeout_used(reads.size(), false);
    for (;;) {
        if (consumed == buffer.size()) {
            if (next_read == reads.size()) break;
            arrive();  // the blocking wait for a key
            continue;
        }
        const std::string_view bytes = std::string_view(buffer).substr(consumed);
        DecodedKey d = decode(bytes, true);
        if (d.status == DecodedKey::Status::need_more) {
            const bool more = next_read < reads.size();
            if (more && !(reads[next_read].wait_runs_out && !timeout_used[next_read])) {
                arrive();
                continue;
            }
            if (more) {
                // This read comes too late for this wait; it still comes.
                timeout_used[next_read] = true;
                out.a_wait_ran_out = true;
            }
            d = decode(bytes, false);
        }
        consumed += d.length;
        if (d.status == DecodedKey::Status::key) out.keys.push_back(d.key);
    }
    if (offset != input.size()) finding("reads did not deliver the whole input");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t plan_size = data[0] & 7u;
    if (size < 1 + plan_size) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1 + plan_size), size - 1 - plan_size);
    g_input = input;

    std::vector<Read> whole;
    if (!input.empty()) whole.push_back({input.size(), false});
    std::vector<Read> bytewise(input.size(), Read{1, false});
    std::vector<Read> planned;
    for (std::size_t offset = 0, k = 0; offset < input.size(); ++k) {
        const std::uint8_t p = plan_size ? data[1 + k % plan_size] : 0xFF;
        const std::size_t n = plan_size ? std::min<std::size_t>(1 + (p & 15u), input.size() - offset) : input.size();
        planned.push_back({n, plan_size != 0 && (p & 0x80u) != 0});
        offset += n;
    }

    const Outcome at_once = play(input, whole);
    const Outcome one_by_one = play(input, bytewise);
    const Outcome split = play(input, planned);
    if (one_by_one.keys != at_once.keys) finding("keys fed byte by byte differ from the keys read at once");
    if (!split.a_wait_ran_out && split.keys != at_once.keys)
        finding("keys of the planned reads differ from the keys read at once");
    return 0;
}
