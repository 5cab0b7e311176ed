// Fuzz target for the answer-line number conversion: every line converts to
// a finite single or raises the overflow fault, and the forms whose value is
// known exactly (the radix form, decimal integers that fit 64 bits) read as
// that value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/fault.hpp"
#include "console/line_entry.hpp"

namespace {

using tax90::Amount;

[[noreturn]] void finding(const char* what, std::string_view line) {
    std::fprintf(stderr, "fuzz_number: %s; line (%zu bytes): \"", what, line.size());
    for (unsigned char c : line) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputs("\"\n", stderr);
    std::abort();
}

// The value, or nullopt when the overflow fault was raised; any other
// exception escapes and is reported by libFuzzer as a finding.
std::optional<Amount> convert(std::string_view line) {
    try {
        const Amount value = tax90::convert_number(line);
        if (std::isnan(value) || std::isinf(value)) finding("result not finite", line);
        return value;
    } catch (const tax90::Fault& fault) {
        if (fault.number != tax90::FAULT_OVERFLOW || fault.location != tax90::LOCATION_INPUT_NUMBER)
            finding("fault other than the overflow at input_number", line);
        return std::nullopt;
    }
}

bool same_bits(float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The radix form read independently: after the spaces '&', an optional base
// letter, digits of that base while the value stays below 65536, taken as a
// signed 16-bit number; nullopt when the line is not of that form.
std::optional<Amount> expected_radix(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '&') return std::nullopt;
    ++i;
    int base = 8;
    if (i < line.size()) {
        const char b = line[i];
        if (b == 'H' || b == 'h')
            base = 16, ++i;
        else if (b == 'O' || b == 'o' || b == 'Q' || b == 'q')
            base = 8, ++i;
        else if (b == 'B' || b == 'b')
            base = 2, ++i;
    }
    long value = 0;
    int digits = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        int d = -1;
        if (is_digit(c))
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0 || d >= base) break;
        value = value * base + d;
        ++digits;
        if (value >= 65536) return Amount{0};  // not a number
    }
    if (digits == 0) return Amount{0};
    return static_cast<Amount>(value >= 32768 ? value - 65536 : value);
}

// A decimal integer with an optional non-negative exponent whose value is an
// integer below 2^64: computed exactly, so its nearest single is known
// without any question of intermediate precision. nullopt for other lines.
std::optional<Amount> expected_integer(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    unsigned __int128 value = 0;
    int digits = 0;
    for (; i < line.size() && is_digit(line[i]); ++i) {
        value = value * 10 + static_cast<unsigned>(line[i] - '0');
        ++digits;
        if (digits > 18) return std::nullopt;  // not a number: checked elsewhere
    }
    if (digits == 0) return std::nullopt;
    if (i < line.size() && line[i] == '.') return std::nullopt;
    if (i < line.size() && (line[i] == 'e' || line[i] == 'E' || line[i] == 'd' || line[i] == 'D')) {
        ++i;
        if (i < line.size() && line[i] == '+') ++i;
        int exponent = 0;
        int exponent_digits = 0;
        for (; i < line.size() && is_digit(line[i]); ++i) {
            exponent = exponent * 10 + (line[i] - '0');
            ++exponent_digits;
            if (exponent > 40) return std::nullopt;
        }
        if (exponent_digits == 0) return std::nullopt;
        for (int k = 0; k < exponent; ++k) {
            value *= 10;
            if (value >> 64) return std::nullopt;
        }
    }
    // uint64 to float rounds to nearest, ties to even, in one step.
    const Amount magnitude = static_cast<Amount>(static_cast<std::uint64_t>(value));
    return negative ? -magnitude : magnitude;
}

void check_line(std::string_view line) {
    const std::optional<Amount> value = convert(line);

    if (const auto radix = expected_radix(line)) {
        if (!value || !same_bits(*value, *radix)) finding("radix form misread", line);
    }
    if (const auto integer = expected_integer(line)) {
        if (!value || !same_bits(*value, *integer)) finding("decimal integer not its nearest single", line);
    }
    // An 18-digit integer is below 1e18 and a radix value below 65536: no
    // overflow from them. More than 18 digits is not a number.
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::string_view rest = line.substr(i);

    // Leading spaces are skipped: one more changes nothing.
    const std::string spaced = " " + std::string(line);
    const std::optional<Amount> spaced_value = convert(spaced);
    if (value.has_value() != spaced_value.has_value() || (value && !same_bits(*value, *spaced_value)))
        finding("a leading space changed the value", line);

    // The decimal form's sign only negates: "-x" is the negation of "x" and
    // "+x" is x, overflow included. Compared as values: an answer that is not
    // a number gives +0 whatever its sign, while -0 gives negative zero.
    if (!rest.empty() && (is_digit(rest[0]) || rest[0] == '.')) {
        const std::optional<Amount> minus = convert("-" + std::string(rest));
        const std::optional<Amount> plus = convert("+" + std::string(rest));
        if (value.has_value() != minus.has_value() || (value && -*value != *minus))
            finding("a minus sign did not negate the value", line);
        if (value.has_value() != plus.has_value() || (value && *value != *plus)) finding("a plus sign changed the value", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As line entry delivers it: at most 255 printable characters (bytes
    // outside 32-126 folded into that range, printable ones kept as typed).
    std::string typed;
    for (std::size_t i = 0; i < size && i < tax90::MAX_ANSWER_LENGTH; ++i) {
        const unsigned char c = data[i];
        typed += static_cast<char>(c >= 32 && c <= 126 ? c : 32 + c % 95);
    }
    check_line(typed);
    // The raw bytes, of any length, must be just as safe.
    check_line(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
