/*
 * Reads expected screens from text files and compares them with what a program shows on its
 * terminal. load_golden throws on a file of the wrong shape, so both comparisons can index 25 rows
 * unchecked. golden_difference builds a report for a failed test, and shows_golden makes a
 * predicate for a wait to test repeatedly.
 */
#include "support/golden.hpp"

#include <fstream>
#include <stdexcept>

namespace tax90::test {
namespace {

// Code points in a UTF-8 text (its lead bytes).
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped: the three bytes E2 96 88 count as
    // one.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) ++count;
    return count;
}

}  // namespace

std::vector<std::string> load_golden(std::string_view name) {
    const std::string path = std::string(TAX90_GOLDEN_DIR) + "/" + std::string(name) + ".txt";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no golden screen " + path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    if (rows.size() != 25) throw std::runtime_error(path + ": not 25 lines");
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (code_points(rows[i]) != 80)
            throw std::runtime_error(path + ": line " + std::to_string(i + 1) + " is not 80 characters");
    return rows;
}

std::string golden_difference(const PtyProgram& program, std::string_view name) {
    const std::vector<std::string> want = load_golden(name);
    for (int row = 1; row <= 25; ++row) {
        const std::string got = program.row_text(row);
        const std::string& expected = want[static_cast<std::size_t>(row - 1)];
        if (got == expected) continue;
        std::string out = "the screen is not ";
        out += name;
        out += ": row " + std::to_string(row) + " differs\n  want: |";
        out += expected;
        out += "|\n   got: |";
        out += got;
        out += "|\nthe screen:\n";
        out += program.screen_text();
        return out;
    }
    return "";
}

PtyProgram::ScreenCondition shows_golden(std::string_view name) {
    // The file is read once, when the condition is made, so a missing or misshapen file throws
    // here and not in the middle of a wait.
    return [want = load_golden(name)](const PtyProgram& program) {
        for (int row = 1; row <= 25; ++row)
            if (program.row_text(row) != want[static_cast<std::size_t>(row - 1)]) return false;
        return true;
    };
}

}  // namespace tax90::test
