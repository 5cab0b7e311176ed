// Fuzz target for the answer-line text conversion: the text is a piece of the
// line, and it is the piece the quote and comma rules pick.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_entry.hpp"

namespace {

[[noreturn]] void finding(const char* what, std::string_view line, std::string_view text) {
    std::fprintf(stderr, "fuzz_text: %s; line %zu bytes, text %zu bytes\n", what, line.size(), text.size());
    std::abort();
}

// The rules read independently: spaces skipped; a quote opens a text that
// runs to the next quote or the end; otherwise the text runs to the first
// comma or the end.
std::string_view expected_text(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string_view rest = line.substr(i);
    if (!rest.empty() && rest[0] == '"') {
        rest.remove_prefix(1);
        return rest.substr(0, rest.find('"'));
    }
    return rest.substr(0, rest.find(','));
}

void check_line(std::string_view line) {
    const std::string text = tax90::convert_text(line);
    if (line.find(text) == std::string_view::npos) finding("text is not a substring of the line", line, text);
    if (text != expected_text(line)) finding("text differs from the quote and comma rules", line, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::string typed;
    for (std::size_t i = 0; i < size && i < tax90::MAX_ANSWER_LENGTH; ++i) {
        const unsigned char c = data[i];
        typed += static_cast<char>(c >= 32 && c <= 126 ? c : 32 + c % 95);
    }
    check_line(typed);
    check_line(raw);
    return 0;
}
