// Fuzz target for the "$###,###" amount format: every finite single gives the
// 8-character normal form holding its whole dollars, or the "%" form holding
// the value itself, and the normal form is used exactly when it fits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/amount.hpp"

namespace {

float g_value;

[[noreturn]] void finding(const char* what, const std::string& text) {
    std::uint32_t bits;
    std::memcpy(&bits, &g_value, 4);
    std::fprintf(stderr, "fuzz_amount: %s; value %.9g (bits 0x%08x) gave \"%s\"\n", what, static_cast<double>(g_value), bits,
                 text.c_str());
    std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The normal form worked out from the pattern's rules, or "" when the amount
// does not fit. Whole dollars: floor(|x| + 0.5) is exact in double for any
// single below 2^53, and is half away from zero.
std::string expected_normal(float value) {
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1e9) return "";
    const auto dollars = static_cast<long long>(std::floor(magnitude + 0.5));
    const std::string digits = std::to_string(dollars);
    const std::size_t n = digits.size();
    if (n > 8) return "";
    std::string grouped;
    for (std::size_t i = 0; i < n; ++i) {
        if (n + n / 3 <= 8 && i > 0 && (n - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    const bool negative = value < 0 && magnitude >= 1e-36;
    const std::string text = std::string("$") + (negative ? "-" : "") + grouped;
    if (text.size() > 8) return "";
    return std::string(8 - text.size(), ' ') + text;
}

// Checks the shape of the normal form and reads its value back.
double read_normal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size() || text[i] != '$') finding("normal form without '$' after the spaces", text);
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t first_digit = i;
    double value = 0;
    std::size_t digits_since_comma = 0;
    bool any_comma = false;
    for (; i < text.size(); ++i) {
        if (text[i] == ',') {
            if (i == first_digit || (any_comma && digits_since_comma != 3)) finding("misplaced comma", text);
            any_comma = true;
            digits_since_comma = 0;
            continue;
        }
        if (!is_digit(text[i])) finding("normal form with a character that is no digit", text);
        value = value * 10 + (text[i] - '0');
        ++digits_since_comma;
    }
    if (i == first_digit) finding("normal form without digits", text);
    if (any_comma && digits_since_comma != 3) finding("misplaced comma", text);
    if (text[first_digit] == '0' && text.size() - first_digit > 1) finding("leading zero", text);
    return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t bits;
    std::memcpy(&bits, data, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    if (!std::isfinite(value)) return 0;
    g_value = value;

    const std::string text = tax90::format_amount(value);
    const std::string expected = expected_normal(value);
    if (!text.empty() && text[0] == '%') {
        if (!expected.empty()) finding("overflow form for an amount that fits", text);
        if (text.size() < 3 || text.back() != ' ') finding("overflow form not ending in one space", text);
        const std::string number = text.substr(1, text.size() - 2);
        if (number.find(' ') != std::string::npos || number.find(',') != std::string::npos)
            finding("overflow number with a space or comma", text);
        const bool exponent_form = number.find('E') != std::string::npos;
        if (exponent_form != (std::fabs(value) >= 1e16f)) finding("exponent form on the wrong side of 1E16", text);
        char* end = nullptr;
        const double read = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size()) finding("overflow number does not read as a number", text);
        const double exact = value;
        // 16 significant digits: within half a unit of the 16th digit, plus
        // the rounding of strtod to double.
        if (std::fabs(read - exact) > std::fabs(exact) * 6.2e-16) finding("overflow number is not the value", text);
        if (std::signbit(read) != (value < 0)) finding("overflow number has the wrong sign", text);
        return 0;
    }
    if (text.size() != 8) finding("normal form not 8 characters", text);
    if (text != expected) finding("normal form differs from the pattern's rules", text);
    const double back = read_normal(text);
    const double magnitude = std::floor(std::fabs(static_cast<double>(value)) + 0.5);
    if (std::fabs(back) != magnitude) finding("normal form is not the whole dollars", text);
    return 0;
}
