// The "$###,###" amount format: rounding to whole dollars, signs, commas,
// the 8-character field and the "%" overflow form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/amount.hpp"

namespace tax90 {
namespace {

// Checks format_amount against two tables, one of values that fit the 8-character field and one of
// values that do not. Every row carries its reason, which goes into the trace together with the
// value, so a failure names its row. The value is traced with nine significant digits, enough to
// tell any two singles apart, and in hexadecimal for its exact bits.
std::string shown(float value) {
    std::ostringstream out;
    out.precision(9);
    out << value << " (" << std::hexfloat << value << ")";
    return out.str();
}

TEST(FormatAmount, FitsTheFieldRightAligned) {
    struct Row {
        float value;
        // Leading spaces and text together make 8 characters, as in 4 spaces and "$100". A new row
        // must keep that sum.
        int leading_spaces;
        const char* then;
        const char* why;
    };
    // Several rows sit on both sides of a limit. 999999 fills the field with its comma, while
    // 999999.5 rounds to 1000000, which would need 10 characters as "$1,000,000" and so loses its
    // commas to fit in 8. For the minus sign the limit is the magnitude before rounding: -0.4
    // keeps it and -1e-37 does not.
    const Row rows[] = {
        {0.0f, 6, "$0", "zero is the single digit 0"},
        {5.0f, 6, "$5", "one digit"},
        {0.4f, 6, "$0", "fraction below half dropped"},
        {0.5f, 6, "$1", "half goes away from zero"},
        {0.49999997f, 6, "$0", "the single just below half (adding 0.5 in single gives 1)"},
        {2.5f, 6, "$3", "half away from zero, not to even"},
        {99.5f, 4, "$100", "rounding carries into a fourth digit"},
        {999.5f, 2, "$1,000", "carry through nines brings the comma"},
        {3250.0f, 2, "$3,250", "four digits take a comma"},
        {12345.5f, 1, "$12,346", "five digits"},
        {999999.0f, 0, "$999,999", "six digits with their comma fill the field"},
        {999999.5f, 0, "$1000000", "seven digits drop the commas"},
        {1000000.0f, 0, "$1000000", "seven digits"},
        {9999999.0f, 0, "$9999999", "the largest that fits"},
        {-5.0f, 5, "$-5", "minus between dollar sign and digits"},
        {-0.4f, 5, "$-0", "negative rounding to 0 keeps its minus"},
        {-0.5f, 5, "$-1", "half away from zero on the negative side"},
        {-2.5f, 5, "$-3", "negative half"},
        {-1234.0f, 1, "$-1,234", "negative with comma"},
        {-12345.0f, 0, "$-12,345", "negative five digits fill the field"},
        {-99999.0f, 0, "$-99,999", "the lowest that fits"},
        {-99999.4f, 0, "$-99,999", "rounds down to the lowest that fits"},
        {-0.0f, 6, "$0", "negative zero has no minus"},
        {-1e-37f, 6, "$0", "a negative below 1E-36 in magnitude counts as zero"},
        {-0x1.544848p-120f, 6, "$0", "the single just below 1E-36"},
        {-0x1.54484ap-120f, 5, "$-0", "the single just above 1E-36"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(shown(row.value) + ": " + row.why);
        EXPECT_EQ(format_amount(row.value), std::string(static_cast<std::size_t>(row.leading_spaces), ' ') + row.then);
    }
}

TEST(FormatAmount, TooWideGivesTheOverflowFormWithItsTrailingSpace) {
    struct Row {
        float value;
        const char* visible;  // the text is this and one space
        const char* why;
    };
    // The overflow form shows the single itself, not the rounded dollars: 123456789 becomes
    // 123456792 because singles of that size lie 8 apart. -100000 would fit without a comma, but
    // six digits keep theirs, and "$-100,000" is 9 characters long. The pair around 1E16 are
    // neighbouring singles, 1073741824 apart, one printed in full and the next with an exponent.
    const Row rows[] = {
        {10000000.0f, "%10000000", "eight digits never fit"},
        {123456789.0f, "%123456792", "the single's own digits"},
        {99999999.0f, "%100000000", "the single nearest 99999999"},
        {-99999.5f, "%-99999.5", "unrounded value, though its dollars round to 100000"},
        {-100000.0f, "%-100000", "six negative digits with comma need 9 positions"},
        {-100000.0078125f, "%-100000.0078125", "every fraction digit of the single"},
        {-123456.0f, "%-123456", "negative six digits"},
        {-1234567.0f, "%-1234567", "negative seven digits"},
        {0x1.1c3792p53f, "%9999999198822400", "the largest single below 1E16 stays fixed"},
        {0x1.1c3794p53f, "%1.000000027256422E+016", "the smallest single from 1E16 on"},
        {10485760000000000.0f, "%1.048576E+016", "trailing zeros of the digits dropped"},
        {0x1.1c37c4p53f, "%1.0000026042368E+016", "16 digits ending in zeros"},
        {1e20f, "%1.000000020040877E+020", "exponent form, 16 digits"},
        {-1e20f, "%-1.000000020040877E+020", "negative exponent form"},
        {0x1.fffffep127f, "%3.402823466385289E+038", "the largest single, rounded up at the 16th digit"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(shown(row.value) + ": " + row.why);
        // The added space is part of the result, so the text does not end at its last digit.
        EXPECT_EQ(format_amount(row.value), std::string(row.visible) + " ");
    }
}

}  // namespace
}  // namespace tax90
