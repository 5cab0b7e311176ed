// Draws the README's pictures: runs the real tax90 on a pseudo-terminal
// through the end-to-end tests' harness, drives a regular and an amended
// estimate, and writes each screen as an SVG of its 80x25 cells.
//
//   tax90_screenshots OUTPUT_DIR [PROGRAM]
//
// writes OUTPUT_DIR/worksheet.svg and OUTPUT_DIR/amended.svg; PROGRAM is the
// tax90 to run (the one built alongside when left out). Exit status 0 when
// both pictures were written, 1 when a screen did not come as expected (the
// screen reached is printed), 2 on a wrong command line.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/code_page.hpp"
#include "support/pty_harness.hpp"

namespace {

using tax90::test::PtyProgram;
using namespace std::chrono_literals;

constexpr auto WAIT = 10s;
// Time for the last frame to arrive whole once its text is seen.
constexpr auto SETTLE = 300ms;

// One cell of the picture in pixels; the text sits on a baseline this far
// below the cell's top.
constexpr int CELL_WIDTH = 10;
constexpr int CELL_HEIGHT = 20;
constexpr int BASELINE = 15;
constexpr int FONT_SIZE = 16;

// The standard PC text palette, by palette number.
constexpr const char* PALETTE[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// What the terminal shows for a default colour: light grey on black.
int foreground_of(const PtyProgram& p, int row, int column) {
    const int colour = p.foreground(row, column);
    return colour < 0 ? 7 : colour;
}
int background_of(const PtyProgram& p, int row, int column) {
    const int colour = p.background(row, column);
    return colour < 0 ? 0 : colour;
}

// The block glyphs, drawn as rectangles so that they tile whatever the
// font: the part of the cell each covers (in cell fractions) and, for the
// shades, the dither of its foreground (how many of every four dots).
struct BlockShape {
    char32_t ch;
    double left, top, width, height;
    int shade;   // 0 for a solid block, else 1, 2 or 3 dots of 4
    bool joins;  // neighbours of the same glyph make one rectangle
};
constexpr BlockShape BLOCKS[] = {
    {U'\u2588', 0, 0, 1, 1, 0, true},       // full block
    {U'\u2584', 0, 0.5, 1, 0.5, 0, true},   // lower half
    {U'\u2580', 0, 0, 1, 0.5, 0, true},     // upper half
    {U'\u258C', 0, 0, 0.5, 1, 0, false},    // left half
    {U'\u2590', 0.5, 0, 0.5, 1, 0, false},  // right half
    {U'\u2591', 0, 0, 1, 1, 1, true},       // light shade
    {U'\u2592', 0, 0, 1, 1, 2, true},       // medium shade
    {U'\u2593', 0, 0, 1, 1, 3, true},       // dark shade
};
// The size of one dither dot in pixels; whole pixels keep it sharp.
constexpr int DOT = 2;

const BlockShape* block_of(char32_t ch) {
    for (const BlockShape& b : BLOCKS)
        if (b.ch == ch) return &b;
    return nullptr;
}

// The foreground and blink of a cell: what a text run or a glyph shares.
struct Pen {
    int foreground;
    bool blink;
    bool operator==(const Pen&) const = default;
};
Pen pen_of(const PtyProgram& p, int row, int column) { return Pen{foreground_of(p, row, column), p.blink(row, column)}; }

void append_utf8_escaped(std::string& out, char32_t cp) {
    if (cp == U'&') {
        out += "&amp;";
    } else if (cp == U'<') {
        out += "&lt;";
    } else if (cp == U'>') {
        out += "&gt;";
    } else {
        tax90::append_utf8(out, cp);
    }
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string rect(double x, double y, double width, double height, const std::string& fill, bool blink = false) {
    std::string out = "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" +
                      number(height) + "\" fill=\"" + fill + "\"";
    if (blink) out += " class=\"blink\"";
    return out + "/>\n";
}

// The fill of a shade glyph: a pattern of foreground dots over whatever
// the cell's background is, two by two dots a tile, as the glyph's
// dither looks on a PC.
std::string shade_id(int shade, int colour) { return "shade" + std::to_string(shade) + "-" + std::to_string(colour); }
std::string shade_pattern(int shade, int colour) {
    // The dots lit for 1, 2 and 3 of 4: (column, row) within the tile.
    static constexpr int LIT[3][3][2] = {{{0, 0}, {-1, -1}, {-1, -1}}, {{0, 0}, {1, 1}, {-1, -1}}, {{0, 0}, {1, 0}, {1, 1}}};
    std::string out = "<pattern id=\"" + shade_id(shade, colour) + "\" width=\"" + std::to_string(2 * DOT) + "\" height=\"" +
                      std::to_string(2 * DOT) + "\" patternUnits=\"userSpaceOnUse\">";
    for (const auto& dot : LIT[shade - 1]) {
        if (dot[0] < 0) continue;
        out += "<rect x=\"" + std::to_string(dot[0] * DOT) + "\" y=\"" + std::to_string(dot[1] * DOT) + "\" width=\"" +
               std::to_string(DOT) + "\" height=\"" + std::to_string(DOT) + "\" fill=\"" + PALETTE[colour] + "\"/>";
    }
    return out + "</pattern>\n";
}

// The screen as an SVG: the backgrounds as one rectangle per run of equal
// cells in a row, the block glyphs as rectangles, the rest of the text as
// one <text> per run of one colour with every character placed at its
// cell, and the cursor as the PC's underline when it is shown.
std::string screen_svg(const PtyProgram& p, std::string_view title) {
    const int rows = p.rows();
    const int columns = p.columns();
    const int width = columns * CELL_WIDTH;
    const int height = rows * CELL_HEIGHT;
    bool any_blink = false;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column) any_blink = any_blink || p.blink(row, column);

    std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                       std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                       "\">\n<title>";
    for (char c : title) append_utf8_escaped(head, static_cast<unsigned char>(c));
    head += "</title>\n";
    if (any_blink)
        head += "<style>.blink{animation:blink 1.07s step-end infinite}@keyframes blink{50%{visibility:hidden}}</style>\n";

    std::string defs;  // the shade patterns in use
    std::string svg;

    // Backgrounds: black under everything, then the runs of other colours.
    svg += "<g shape-rendering=\"crispEdges\">\n";
    svg += rect(0, 0, width, height, PALETTE[0]);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns;) {
            const int colour = background_of(p, row, column);
            int end = column + 1;
            while (end <= columns && background_of(p, row, end) == colour) ++end;
            if (colour != 0)
                svg += rect((column - 1) * CELL_WIDTH, (row - 1) * CELL_HEIGHT, (end - column) * CELL_WIDTH, CELL_HEIGHT,
                            PALETTE[colour]);
            column = end;
        }
    }

    // Block glyphs.
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns;) {
            const BlockShape* block = block_of(p.char_at(row, column));
            if (block == nullptr) {
                ++column;
                continue;
            }
            const Pen pen = pen_of(p, row, column);
            int end = column + 1;
            if (block->joins)
                while (end <= columns && p.char_at(row, end) == block->ch && pen_of(p, row, end) == pen) ++end;
            const double x = (column - 1 + block->left) * CELL_WIDTH;
            const double y = (row - 1 + block->top) * CELL_HEIGHT;
            const double w = (end - column - 1 + block->width) * CELL_WIDTH;
            std::string fill = PALETTE[pen.foreground];
            if (block->shade != 0) {
                const std::string pattern = shade_pattern(block->shade, pen.foreground);
                if (defs.find(pattern) == std::string::npos) defs += pattern;
                fill = "url(#" + shade_id(block->shade, pen.foreground) + ")";
            }
            svg += rect(x, y, w, block->height * CELL_HEIGHT, fill, pen.blink);
            column = end;
        }
    }
    svg += "</g>\n";

    // Text: a run goes on over spaces and ends at a glyph or another colour;
    // its trailing spaces are left out.
    svg += "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace\" font-size=\"" +
           std::to_string(FONT_SIZE) + "\">\n";
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns;) {
            const char32_t first = p.char_at(row, column);
            if (first == U' ' || block_of(first) != nullptr) {
                ++column;
                continue;
            }
            const Pen pen = pen_of(p, row, column);
            int last = column;
            for (int next = column + 1; next <= columns; ++next) {
                const char32_t ch = p.char_at(row, next);
                if (block_of(ch) != nullptr) break;
                if (ch == U' ') continue;
                if (pen_of(p, row, next) != pen) break;
                last = next;
            }
            std::string xs;
            std::string text;
            for (int c = column; c <= last; ++c) {
                if (!xs.empty()) xs += ' ';
                xs += std::to_string((c - 1) * CELL_WIDTH);
                append_utf8_escaped(text, p.char_at(row, c));
            }
            svg += "<text xml:space=\"preserve\" x=\"";
            svg += xs;
            svg += "\" y=\"" + std::to_string((row - 1) * CELL_HEIGHT + BASELINE) + "\" fill=\"";
            svg += PALETTE[pen.foreground];
            svg += pen.blink ? "\" class=\"blink\">" : "\">";
            svg += text;
            svg += "</text>\n";
            column = last + 1;
        }
    }
    svg += "</g>\n";

    if (p.cursor_visible()) {
        const int row = p.cursor_row();
        const int column = p.cursor_column();
        if (row >= 1 && row <= rows && column >= 1 && column <= columns)
            svg += rect((column - 1) * CELL_WIDTH, row * CELL_HEIGHT - 4, CELL_WIDTH, 2, PALETTE[foreground_of(p, row, column)]);
    }
    svg += "</svg>\n";
    if (!defs.empty()) head += "<defs>\n" + defs + "</defs>\n";
    return head + svg;
}

// Waits until text stands at (row, column); throws, with the screen, if it
// does not come.
void expect_text(PtyProgram& p, int row, int column, const std::string& text) {
    const auto shows = [&](const PtyProgram& q) { return q.row_text(row, column, static_cast<int>(text.size())) == text; };
    if (!p.wait_until(shows, WAIT))
        throw std::runtime_error("\"" + text + "\" did not appear at row " + std::to_string(row) + ", column " +
                                 std::to_string(column) + "; the screen:\n" + p.screen_text());
}

// Past the disclaimer and the introduction to the worksheet, then the
// Single example up to the (R)egular or (A)mended prompt.
void to_regular_or_amended(PtyProgram& p) {
    expect_text(p, 10, 30, "DISCLAIMER");
    p.send(" ");
    expect_text(p, 1, 4, "90KOVRIN Version 1.0");
    p.send(" ");
    expect_text(p, 1, 25, "1990 INCOME TAX ");
    p.send("S\r2\r30000\r0\r");
    expect_text(p, 10, 2, "(R)egular or (A)mended");
}

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    std::printf("wrote %s\n", path.c_str());
}

// The regular estimate to its end: lines 7 to 15, the 1989 overpayment,
// Enter at the pause, and the screen as the try-again question stands.
void regular_picture(const std::string& program, const std::string& path) {
    PtyProgram p(program);
    to_regular_or_amended(p);
    p.send("R");
    p.send("100\r13.5\r10000\r0\r0\r5000\r1000\r500\r");
    expect_text(p, 17, 22, "Press <RETURN> at question mark");
    p.send("\r");
    expect_text(p, 23, 22, "Would you like to try another (Y or N)");
    p.read_for(SETTLE);
    write_file(path, screen_svg(p, "tax90: a regular estimate worked to the amount owed"));
    p.send("N");
    p.wait_exit(WAIT);
}

// The amended estimate: 100, 200 and 300 against the tax, Return at the
// first date question and 3 at the second, and the screen at its closing
// question.
void amended_picture(const std::string& program, const std::string& path) {
    PtyProgram p(program);
    to_regular_or_amended(p);
    p.send("A");
    expect_text(p, 1, 30, " AMENDED ESTIMATE ");
    p.send("100\r200\r300\r");
    expect_text(p, 11, 3, "Press 4, if not press return.     ");
    p.send("\r3\r");
    expect_text(p, 19, 3, "WOULD YOU LIKE ANOTHER (Y/N)?");
    p.read_for(SETTLE);
    write_file(path, screen_svg(p, "tax90: an amended estimate with three installments still due"));
    p.send("N");
    p.wait_exit(WAIT);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TAX90_PROGRAM
    const char* built = TAX90_PROGRAM;
#else
    const char* built = nullptr;
#endif
    if (argc < 2 || argc > 3 || (argc == 2 && built == nullptr)) {
        std::fputs("Usage: tax90_screenshots OUTPUT_DIR [PROGRAM]\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string program = argc == 3 ? argv[2] : built;
    try {
        regular_picture(program, dir + "/worksheet.svg");
        amended_picture(program, dir + "/amended.svg");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tax90_screenshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
