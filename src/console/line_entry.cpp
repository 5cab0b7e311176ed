// Line entry: the answer line typed after a "? " prompt with its editing
// keys, and its conversions to a number and to a text. The conversions read
// the line by hand, character by character, so that every answer has one
// exact reading, the odd ones included (1e is 0, 1 e5 is 1, &9 is 0).
#include "console/line_entry.hpp"

#include "console/console.hpp"
#include "console/fault.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tax90 {
namespace {

constexpr int MAX_DIGITS = 18;
constexpr int MAX_EXPONENT_READ = 324;
constexpr int MAX_DECIMAL_EXPONENT = 306;
constexpr std::uint32_t RADIX_LIMIT = 65536;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_spaces(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
}

// The value of c as a digit of base, or nullopt when it is not one.
std::optional<std::uint32_t> digit_value(char c, std::uint32_t base) {
    std::uint32_t value;
    if (is_digit(c)) {
        value = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
        return std::nullopt;
    }
    if (value >= base) return std::nullopt;
    return value;
}

// The radix form; text starts just after the ampersand. nullopt when the
// answer is not a number.
std::optional<Amount> read_radix(std::string_view text) {
    std::uint32_t base = 8;
    std::size_t i = 0;
    if (!text.empty()) {
        switch (text[0]) {
        case 'H':
        case 'h':
            base = 16;
            i = 1;
            break;
        case 'O':
        case 'o':
        case 'Q':
        case 'q':
            base = 8;
            i = 1;
            break;
        case 'B':
        case 'b':
            base = 2;
            i = 1;
            break;
        default:
            break;  // the character is the first octal digit
        }
    }
    std::uint32_t value = 0;
    bool any_digit = false;
    for (; i < text.size(); ++i) {
        const auto digit = digit_value(text[i], base);
        if (!digit) break;
        value = value * base + *digit;
        // Checked after every digit, so even &H10000 is not a number, not
        // its low 16 bits.
        if (value >= RADIX_LIMIT) return std::nullopt;
        any_digit = true;
    }
    if (!any_digit) return std::nullopt;
    // The unsigned 16 bits read as a signed integer: &HFFFF is -1.
    const auto signed_value = value < 32768 ? static_cast<int>(value) : static_cast<int>(value) - 65536;
    return static_cast<Amount>(signed_value);
}

// The decimal form. nullopt when the answer is not a number; a value beyond
// single precision raises the overflow fault.
std::optional<Amount> read_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    std::string digits;
    int fraction_digits = 0;
    while (i < text.size() && is_digit(text[i])) digits += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            digits += text[i++];
            ++fraction_digits;
        }
    }
    // Leading and trailing zeros count towards the 18, so 19 zeros and a 1
    // are no number at all.
    if (digits.empty() || digits.size() > static_cast<std::size_t>(MAX_DIGITS)) {
        return std::nullopt;
    }

    int exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        // The letter has committed the answer to an exponent: without a
        // digit after it the whole answer is not a number (1e is 0, not 1).
        if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
        while (i < text.size() && is_digit(text[i])) {
            exponent = exponent * 10 + (text[i++] - '0');
            if (exponent > MAX_EXPONENT_READ) return std::nullopt;
        }
        if (exponent_negative) exponent = -exponent;
    }

    // The limit is on the exponent of the digit string taken as an integer,
    // not on the value's magnitude: 1E307 is no number while .1E307 is an
    // overflow.
    const int decimal_exponent = exponent - fraction_digits;
    if (decimal_exponent < -MAX_DECIMAL_EXPONENT || decimal_exponent > MAX_DECIMAL_EXPONENT) {
        return std::nullopt;
    }

    // strtof rounds the exact decimal value straight to single, ties to
    // even; going through double first would round twice and miss the
    // nearest single for decimals close to a halfway point.
    const std::string exact = (negative ? "-" : "") + digits + "e" + std::to_string(decimal_exponent);
    const float value = std::strtof(exact.c_str(), nullptr);
    if (std::isinf(value)) raise_fault(FAULT_OVERFLOW, LOCATION_INPUT_NUMBER);
    // Underflow is silent: strtof gives 0 (with the sign) or the nearest
    // tiny single, which is what the answer reads as.
    return value;
}

}  // namespace

std::string Console::read_answer_line() {
    screen_.write_char('?');
    screen_.write_char(' ');
    const bool was_visible = cursor_visible_;
    cursor_visible_ = true;
    std::string line;
    auto rub_out = [this, &line] {
        // Blank the last character's cell and leave the cursor on it.
        line.pop_back();
        screen_.cursor_back();
        screen_.store_char(' ');
    };
    for (;;) {
        const KeyCode key = wait_key();
        if (key == KEY_ENTER) break;
        if (key >= 32 && key <= 126) {
            if (line.size() < MAX_ANSWER_LENGTH) {
                line += static_cast<char>(key);
                screen_.write_char(static_cast<std::uint8_t>(key));
            }
        } else if (key == KEY_BACKSPACE || key == extended_key(PC_LEFT)) {
            if (!line.empty()) rub_out();
        } else if (key == KEY_ESC) {
            while (!line.empty()) rub_out();
        }
    }
    cursor_visible_ = was_visible;
    screen_.end_line();
    return line;
}

Amount Console::input_number() { return convert_number(read_answer_line()); }

std::string Console::input_text() { return convert_text(read_answer_line()); }

Amount convert_number(std::string_view line) {
    const std::string_view rest = line.substr(skip_spaces(line));
    // A sign before the ampersand goes the decimal way and finds no digit,
    // so -&H10 is 0.
    const auto value = !rest.empty() && rest[0] == '&' ? read_radix(rest.substr(1)) : read_decimal(rest);
    return value.value_or(0.0f);
}

std::string convert_text(std::string_view line) {
    const std::string_view rest = line.substr(skip_spaces(line));
    if (!rest.empty() && rest[0] == '"') {
        const std::string_view quoted = rest.substr(1);
        return std::string(quoted.substr(0, quoted.find('"')));
    }
    // Trailing spaces stay: "S " is not the filing status S.
    return std::string(rest.substr(0, rest.find(',')));
}

}  // namespace tax90
