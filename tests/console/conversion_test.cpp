// The answer-line conversions: the number a line reads as (decimal and radix
// forms, rounding to single, the overflow fault) and the text it reads as.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "console/fault.hpp"
#include "console/line_entry.hpp"

namespace tax90 {
namespace {

// Checks how an answer line turns into a number or a text. Numbers are compared through bits,
// because == takes -0 for 0 and would miss a lost sign. A line that is no number reads as 0
// without a fault; a Fault is expected only where a well-formed number is too large for a single.
// The rounding, overflow and text cases have tables of their own, since they need other columns
// than NumberRow has.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct NumberRow {
    const char* line;
    // Radix rows hold signed 16-bit values: from 32768 on, 65536 is subtracted, so &HFFFF is 65535
    // - 65536 = -1 and &H8000 is 32768 - 65536 = -32768. In decimal rows 0 can mean two things, a
    // value too small for a single, as in 1E-50, or a line refused as a number, as in 1E307; the
    // reason tells which.
    float expected;
    const char* why;
};

// Compared bit for bit: the value is the point, and -0 must keep its sign.
const NumberRow NUMBER_ROWS[] = {
    // The answers every field has to read as the user meant them.
    {"", 0.0f, "empty line"},
    {"Q", 0.0f, "a letter is no number"},
    {"-1", -1.0f, "F9 on an empty line"},
    {"-2", -2.0f, "F10 on an empty line"},
    {"-2.0", -2.0f, "fraction zero still equals the step-back answer"},
    {"  42  ", 42.0f, "spaces on both sides"},
    {"    ", 0.0f, "spaces only"},
    {"+7", 7.0f, "plus sign"},
    {"1,000", 1.0f, "the comma ends the number"},
    {"3 4", 3.0f, "a space ends the number"},
    {"12-1", 12.0f, "a sign after the digits ends the number"},
    {"5-1", 5.0f, "F9 pressed after typing 5"},
    {"$100", 0.0f, "a leading dollar sign is no number"},
    {"100$", 100.0f, "trailing characters dropped"},
    {".5", 0.5f, "no integer digits"},
    {"5.", 5.0f, "no fraction digits"},
    {"-.5", -0.5f, "sign and point only before the digit"},
    {"-", 0.0f, "a lone sign"},
    {".", 0.0f, "a lone point"},
    {"+.", 0.0f, "sign and point without a digit"},
    {"1.2.3", 1.2f, "the second point ends the number"},
    {"-0", -0.0f, "negative zero keeps its sign"},
    {"123.456", 123.456f, "fraction rounded to the nearest single"},

    // Exponents.
    {"1e3", 1000.0f, "lower-case e"},
    {"1D2", 100.0f, "D is an exponent letter too"},
    {"1d2", 100.0f, "lower-case d"},
    {"2.5E-1", 0.25f, "negative exponent"},
    {"+.5E1", 5.0f, "exponent after a fraction without integer digits"},
    {"1.e5", 100000.0f, "exponent directly after the point"},
    {"1 e5", 1.0f, "a space before the letter ends the number"},
    {"1e", 0.0f, "a letter without exponent digits spoils the whole answer"},
    {"1E+", 0.0f, "a sign without exponent digits"},
    {"1E-", 0.0f, "a minus without exponent digits"},
    {"1E--5", 0.0f, "two exponent signs"},
    {"1ex", 0.0f, "the letter followed by another letter"},
    {"1e+2x", 100.0f, "characters after the exponent dropped"},
    {"1F5", 1.0f, "F is no exponent letter"},
    {"1E0000000000000000000030", 1e30f, "leading exponent zeros do not count"},
    {"1E99999999999999999999", 0.0f, "an endless exponent is no number"},
    {"1E38", 1e38f, "the largest power of ten in range"},
    {"1E307", 0.0f, "decimal exponent beyond 306"},
    {"1E-50", 0.0f, "too small for single becomes 0"},
    {"1E-45", 0x1p-149f, "rounds to the smallest denormal"},
    {"1E-306", 0.0f, "the lowest decimal exponent allowed, underflowing"},
    {"340282356779733661E21", 0x1.fffffep127f, "just below the halfway point above the largest single"},

    // The 18-digit limit counts every digit typed.
    {"123456789012345678", 0x1.b69b4cp56f, "18 digits, nearest single"},
    {"1234567890123456789", 0.0f, "19 digits"},
    {"000000000000000001", 1.0f, "18 digits with leading zeros"},
    {"0000000000000000001", 0.0f, "19 digits counting leading zeros"},
    {"1.00000000000000000", 1.0f, "18 digits counting trailing zeros"},
    {"1.000000000000000000", 0.0f, "19 digits counting trailing zeros"},

    // The radix form.
    {"&H1F", 31.0f, "hexadecimal"},
    {"&hffff", -1.0f, "lower-case hexadecimal, signed 16 bits"},
    {"&H8000", -32768.0f, "the lowest signed 16-bit value"},
    {"&H7FFF", 32767.0f, "the highest signed 16-bit value"},
    {"&H0000FFFF", -1.0f, "leading zeros keep the value below 65536"},
    {"&h1g", 1.0f, "a non-digit ends the number"},
    {"&B101", 5.0f, "binary"},
    {"&B2", 0.0f, "no binary digit"},
    {"&O17", 15.0f, "octal by O"},
    {"&q17", 15.0f, "octal by Q"},
    {"&17", 15.0f, "plain octal"},
    {"&178", 15.0f, "8 is no octal digit"},
    {"  &H10", 16.0f, "leading spaces before the ampersand"},
    {"&H10000", 0.0f, "65536 is no number"},
    {"&HFFFF0", 0.0f, "beyond 65535 on the way"},
    {"&9", 0.0f, "9 as the first octal digit"},
    {"&", 0.0f, "an ampersand alone"},
    {"&H", 0.0f, "a base letter alone"},
    {"-&H10", 0.0f, "no sign before the ampersand"},
};

TEST(ConvertNumber, ReadsEachAnswerLine) {
    for (const auto& row : NUMBER_ROWS) {
        SCOPED_TRACE(std::string("line \"") + row.line + "\": " + row.why);
        // The fault is caught inside the loop, so a row that faults is reported with its trace and
        // the remaining rows still run.
        try {
            const float got = convert_number(row.line);
            EXPECT_EQ(bits(got), bits(row.expected)) << "got " << got << ", expected " << row.expected;
        } catch (const Fault& fault) {
            ADD_FAILURE() << "fault " << fault.number << " at " << fault.location;
        }
    }
}

TEST(ConvertNumber, RoundsStraightToSingleNotThroughDouble) {
    // Each decimal sits a hair off a point halfway between two singles, so
    // close that double precision lands exactly on the halfway point and
    // ties-to-even then picks the wrong neighbour.
    struct Row {
        const char* line;
        // The same decimal as the line, rounded to double by the compiler; it serves to show what
        // the detour through double would give.
        double as_double;
        float expected;
        const char* why;
    };
    // Worked for the first row: 1 + 2^-24 is 1.000000059604644775..., and the line lies about
    // 5E-18 above it. Doubles near 1 are 2E-16 apart, so as_double is exactly that halfway point,
    // and its tie goes to the even neighbour, 1. The line itself is above the middle, so the right
    // single is 1 + 2^-23, written 0x1.000002p0. Each line has exactly 18 digits or, in the last
    // row, 18 with an exponent, the longest that is still read as a number.
    const Row rows[] = {
        {"1.00000005960464478", 1.00000005960464478, 0x1.000002p0f, "just above 1 + 2^-24; double rounding gives 1"},
        {"1.00000017881393432", 1.00000017881393432, 0x1.000002p0f, "just below 1 + 3 * 2^-24; double rounding gives 1 + 2^-22"},
        {"-1.00000005960464478", -1.00000005960464478, -0x1.000002p0f, "the same with a minus sign"},
        {"100000005960464478E-17", 1.00000005960464478, 0x1.000002p0f, "the same value written as an integer and an exponent"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.line) + ": " + row.why);
        // Shows that the row really is a trap for a conversion through double.
        ASSERT_NE(bits(static_cast<float>(row.as_double)), bits(row.expected));
        EXPECT_EQ(bits(convert_number(row.line)), bits(row.expected));
    }
}

// Lines that are valid numbers but too large must fault, unlike those refused for their exponent,
// which read as 0.
TEST(ConvertNumber, BeyondSinglePrecisionRaisesTheOverflowFault) {
    struct Row {
        const char* line;
        const char* why;
    };
    // The limit of 306 applies to the exponent after the fraction digits are taken off: .1E307 has
    // one, giving 306, and .000000000000000001E324 has 18, giving 324 - 18 = 306. Both pass the
    // limit and then overflow. 10E306 passes too, because digits before the point do not count.
    // The last row differs by one in its 18th digit from the line in NUMBER_ROWS that still rounds
    // down to the largest single.
    const Row rows[] = {
        {"1E39", "the first power of ten out of range"},
        {"-1E39", "negative values overflow too"},
        {"1E306", "the highest decimal exponent allowed"},
        {"10E306", "decimal exponent 306 although the value is 1E307"},
        {".1E307", "fraction digits bring 307 back to 306"},
        {".000000000000000001E324", "the highest exponent read, 18 fraction digits"},
        {"340282356779733662E21", "just above halfway to the next power of two"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.line) + ": " + row.why);
        try {
            const float got = convert_number(row.line);
            // Without this a conversion that returned normally would let the row pass unchecked.
            ADD_FAILURE() << "no fault, got " << got;
        } catch (const Fault& fault) {
            EXPECT_EQ(fault.number, 6);
            // The location is the same for every row: it tells that a number was being read, not
            // which line caused the fault.
            EXPECT_EQ(fault.location, LOCATION_INPUT_NUMBER);
        }
    }
}

TEST(ConvertText, ReadsEachAnswerLine) {
    struct Row {
        const char* line;
        const char* expected;
        const char* why;
    };
    // Quotes matter only as the first character after leading spaces. In the row with " S " the
    // spaces before the quote are skipped, those inside are kept and the x after the closing quote
    // is dropped; in S"J,K the quote comes too late, so the comma still ends the text. A trailing
    // space outside quotes stays, so "S " is not equal to "S" for a caller that compares exactly.
    const Row rows[] = {
        {"", "", "empty line"},
        {"   ", "", "spaces only"},
        {"  S", "S", "leading spaces skipped"},
        {"S ", "S ", "trailing space kept"},
        {"S,J", "S", "the comma ends the text"},
        {",J", "", "a comma first gives the empty text"},
        {"\"S,J\"", "S,J", "quoted comma belongs to the text"},
        {"  \" S \"x", " S ", "spaces inside quotes kept, after them dropped"},
        {"\"HOH", "HOH", "no closing quote"},
        {"\"\"", "", "empty quotes"},
        {"S\"J,K", "S\"J", "a quote not at the start is an ordinary character"},
        {"hoh", "hoh", "case unchanged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("line \"") + row.line + "\": " + row.why);
        EXPECT_EQ(convert_text(row.line), row.expected);
    }
}

}  // namespace
}  // namespace tax90
