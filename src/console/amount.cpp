// The checked store and division, and the "$###,###" amount format: whole
// dollars right-aligned in 8 characters, or the "%" overflow form carrying
// the unrounded value.
#include "console/amount.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/fault.hpp"

namespace tax90 {
namespace {

constexpr int SIGNIFICANT_DIGITS = 16;
// A negative amount this close to zero shows no minus sign.
constexpr double SIGN_THRESHOLD = 1e-36;
// From here on the overflow form writes the value in exponent form.
constexpr int EXPONENT_FORM_FROM = 16;
// Whole-dollar magnitudes of 9 digits and more never fit.
constexpr double TOO_MANY_DIGITS = 1e8;

// The exact value rounded to 16 significant digits, as "%" shows it:
// fixed-point with trailing fraction zeros dropped, exponent form from 1E16.
std::string number_text(double value) {
    // glibc's printf writes the exact binary value rounded to the digits
    // asked for, so the 16 digits are those of the single itself.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", SIGNIFICANT_DIGITS - 1, std::fabs(value));
    const std::string text = buffer;
    std::string digits = text.substr(0, 1) + text.substr(2, SIGNIFICANT_DIGITS - 1);
    const int exponent = std::atoi(text.c_str() + text.find('e') + 1);

    std::string result = value < 0 ? "-" : "";
    if (exponent >= EXPONENT_FORM_FROM) {
        std::string rest = digits.substr(1);
        rest.erase(rest.find_last_not_of('0') + 1);
        result += digits.substr(0, 1);
        if (!rest.empty()) result += "." + rest;
        char exponent_text[16];
        std::snprintf(exponent_text, sizeof exponent_text, "E+%03d", exponent);
        return result + exponent_text;
    }
    if (exponent < 0) {
        // Never reached by an amount too wide for the field, kept total.
        digits.insert(0, static_cast<std::size_t>(-exponent), '0');
    }
    const auto point = static_cast<std::size_t>(exponent < 0 ? 1 : exponent + 1);
    std::string fraction = digits.substr(point);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    result += digits.substr(0, point);
    if (!fraction.empty()) {
        result += '.';
        result += fraction;
    }
    return result;
}

std::string overflow_form(double value) {
    std::string text = "%";
    text += number_text(value);
    text += ' ';
    return text;
}

}  // namespace

Amount store_amount(double value, int location) {
    const auto stored = static_cast<float>(value);
    if (!std::isfinite(stored)) raise_fault(FAULT_OVERFLOW, location);
    return stored;
}

double checked_divide(double numerator, double divisor, int location) {
    if (divisor == 0.0) raise_fault(FAULT_DIVISION_BY_ZERO, location);
    return numerator / divisor;
}

std::string format_amount(Amount value) {
    const double exact = value;  // widening keeps the single's exact value
    // std::round goes half away from zero, and on the exact value: 2.5 is 3,
    // 0.49999997 stays 0.
    const double whole = std::round(std::fabs(exact));
    if (whole >= TOO_MANY_DIGITS) return overflow_form(exact);

    const std::string digits = std::to_string(static_cast<long>(whole));
    const std::size_t n = digits.size();
    // Commas only when all of them fit beside the digits in the pattern's
    // 8 positions; 7 digits therefore go without any.
    const bool commas = n + n / 3 <= static_cast<std::size_t>(AMOUNT_WIDTH);
    std::string grouped;
    for (std::size_t i = 0; i < n; ++i) {
        if (commas && i > 0 && (n - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }

    // The sign is that of the value, not of the rounded dollars (-0.4 shows
    // $-0), except that negative zero and the faintest negatives count as 0.
    const bool negative = exact < 0 && -exact >= SIGN_THRESHOLD;
    const std::string text = std::string("$") + (negative ? "-" : "") + grouped;
    if (text.size() > static_cast<std::size_t>(AMOUNT_WIDTH)) return overflow_form(exact);
    return std::string(static_cast<std::size_t>(AMOUNT_WIDTH) - text.size(), ' ') + text;
}

}  // namespace tax90
