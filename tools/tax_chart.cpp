// Draws the README's chart of the line 6 tax: calls the program's own
// compute_tax over taxable incomes from 0 to 250,000 for the four filing
// statuses (no dependents) and writes one SVG with two panels, the tax
// itself and its marginal rate, the slope of the tax worked out by
// differences of compute_tax, in percent.
//
//   tax_chart OUTPUT_FILE
//
// writes OUTPUT_FILE (doc/tax_chart.svg for `make chart`). Exit status 0
// when it was written, 1 when it could not be, 2 on a wrong command line.
// The SVG is plain: no scripts, no fonts or links from outside.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/amount.hpp"
#include "estimator/rate_schedules.hpp"

namespace {

// The four statuses, each with its line colour, its line width in the tax
// panel and a wider one in the rate panel, where all four share their
// levels. They are drawn widest first, so that where two lines coincide
// (the rates everywhere, the taxes of three statuses above their third
// thresholds) each stays visible as a band around the narrower one.
struct Status {
    std::string_view answer;
    std::string_view name;
    std::string_view colour;
    double tax_width;
    double rate_width;
    int legend_place;  // as the worksheet's help lists them
};
constexpr std::array<Status, 4> STATUSES = {{
    {"J", "married filing jointly", "#d95f02", 5.0, 9.0, 1},
    {"HOH", "head of household", "#1b9e77", 3.5, 6.0, 2},
    {"MFS", "married filing separately", "#7570b3", 2.2, 3.5, 3},
    {"S", "single", "#1f5fbf", 1.2, 1.5, 0},
}};

constexpr double INCOME_MAX = 250000;
// The tax line is sampled every TAX_STEP dollars and the marginal rate is
// the slope over every RATE_STEP dollars: narrow enough that a threshold
// shows as an upright step, wide enough that the single-precision tax
// (steps of under 1/100 dollar up here) gives the rate to a few hundredths
// of a percent.
constexpr double TAX_STEP = 250;
constexpr double RATE_STEP = 50;

// The picture, in pixels: two panels one above the other, sharing the
// income axis.
constexpr double WIDTH = 880;
constexpr double HEIGHT = 800;
constexpr double PLOT_LEFT = 100;
constexpr double PLOT_RIGHT = 820;
constexpr double TAX_TOP = 70;
constexpr double TAX_BOTTOM = 350;
constexpr double TAX_MAX = 80000;
constexpr double RATE_TOP = 440;
constexpr double RATE_BOTTOM = 700;
constexpr double RATE_MAX = 40;

double x_of(double income) { return PLOT_LEFT + (PLOT_RIGHT - PLOT_LEFT) * income / INCOME_MAX; }
double tax_y(double tax) { return TAX_BOTTOM - (TAX_BOTTOM - TAX_TOP) * tax / TAX_MAX; }
double rate_y(double rate) { return RATE_BOTTOM - (RATE_BOTTOM - RATE_TOP) * rate / RATE_MAX; }

// The line 6 tax with no dependents; every status here selects a schedule.
double tax_of(std::string_view status, double income) {
    const auto tax = tax90::compute_tax(status, static_cast<tax90::Amount>(income), 0);
    return tax ? static_cast<double>(*tax) : 0.0;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Whole dollars with commas: 97620 gives "97,620".
std::string dollars(double value) {
    std::string digits = std::to_string(std::lround(value));
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

struct Point {
    double x, y;
};

// Drops the points that lie on the straight line through their neighbours,
// so that the piecewise straight tax keeps only its corners.
std::vector<Point> corners(const std::vector<Point>& points) {
    std::vector<Point> kept;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && i + 1 < points.size()) {
            const Point& a = kept.back();
            const Point& b = points[i];
            const Point& c = points[i + 1];
            const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (std::fabs(cross) < 1e-3) continue;
        }
        kept.push_back(points[i]);
    }
    return kept;
}

std::string polyline(const std::vector<Point>& points, const Status& status, double width) {
    std::string out = "<polyline fill=\"none\" stroke=\"" + std::string(status.colour) + "\" stroke-width=\"" + number(width) +
                      "\" stroke-linejoin=\"round\" points=\"";
    for (const Point& p : points) out += number(p.x) + "," + number(p.y) + " ";
    out.back() = '"';
    out += "/>\n";
    return out;
}

// The marginal rate, in percent to one decimal, over each RATE_STEP of
// income, as (income where the rate starts, rate) for every change.
struct RateRun {
    double from;
    double rate;
};
std::vector<RateRun> marginal_rates(std::string_view status) {
    std::vector<RateRun> runs;
    for (double income = 0; income < INCOME_MAX; income += RATE_STEP) {
        const double slope = (tax_of(status, income + RATE_STEP) - tax_of(status, income)) / RATE_STEP;
        const double rate = std::round(slope * 1000) / 10;
        if (runs.empty() || runs.back().rate != rate) runs.push_back({income, rate});
    }
    return runs;
}

// Where the 33% band ends: the corner between the last 33% stretch and the
// 28% stretch after it, found as the crossing of the two straight pieces
// of the tax on either side.
double end_of_top_band(std::string_view status, const std::vector<RateRun>& runs) {
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i].rate != 33.0) continue;
        std::size_t next = i + 1;
        while (next < runs.size() && runs[next].rate != 28.0) ++next;
        if (next == runs.size()) break;
        const double a = runs[next].from - 2 * RATE_STEP - 1000;  // well inside the 33% stretch
        const double b = runs[next].from + 2 * RATE_STEP + 1000;  // well inside the 28% stretch
        const double left_slope = (tax_of(status, a) - tax_of(status, a - 1000)) / 1000;
        const double right_slope = (tax_of(status, b + 1000) - tax_of(status, b)) / 1000;
        // tax(a) + left (x - a) = tax(b) + right (x - b)
        return (tax_of(status, b) - tax_of(status, a) + left_slope * a - right_slope * b) / (left_slope - right_slope);
    }
    return 0;
}

std::string text(double x, double y, std::string_view content, std::string_view attributes = "") {
    std::string out = "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
    if (!attributes.empty()) out += " " + std::string(attributes);
    return out + ">" + std::string(content) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, std::string_view attributes) {
    return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2) + "\" " +
           std::string(attributes) + "/>\n";
}

// A panel's frame, grid and ticks: the income axis under it and the value
// axis on its left, each tick labelled.
std::string axes(double top, double bottom, double max, double step, std::string_view suffix, bool dollar_sign,
                 std::string_view title, std::string_view y_label) {
    std::string out;
    for (double value = 0; value <= max + 0.5; value += step) {
        const double y = bottom - (bottom - top) * value / max;
        out += line(PLOT_LEFT, y, PLOT_RIGHT, y, "stroke=\"#dddddd\" stroke-width=\"1\"");
        out += line(PLOT_LEFT - 5, y, PLOT_LEFT, y, "stroke=\"#333333\" stroke-width=\"1\"");
        const std::string label = (dollar_sign ? "$" : "") + dollars(value) + std::string(suffix);
        out += text(PLOT_LEFT - 8, y + 4, label, "text-anchor=\"end\"");
    }
    for (double income = 0; income <= INCOME_MAX + 0.5; income += 25000) {
        const double x = x_of(income);
        out += line(x, top, x, bottom, "stroke=\"#eeeeee\" stroke-width=\"1\"");
        out += line(x, bottom, x, bottom + 5, "stroke=\"#333333\" stroke-width=\"1\"");
        out += text(x, bottom + 19, "$" + dollars(income), "text-anchor=\"middle\"");
    }
    out += "<rect x=\"" + number(PLOT_LEFT) + "\" y=\"" + number(top) + "\" width=\"" + number(PLOT_RIGHT - PLOT_LEFT) +
           "\" height=\"" + number(bottom - top) + "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1\"/>\n";
    out += text(PLOT_LEFT, top - 12, title, "font-size=\"15\" font-weight=\"bold\"");
    out += text((PLOT_LEFT + PLOT_RIGHT) / 2, bottom + 40, "Taxable income (line 5, \"5 TAXABLE\")", "text-anchor=\"middle\"");
    const double middle = (top + bottom) / 2;
    out += "<text x=\"22\" y=\"" + number(middle) + "\" text-anchor=\"middle\" transform=\"rotate(-90 22 " + number(middle) +
           ")\">" + std::string(y_label) + "</text>\n";
    return out;
}

std::string legend() {
    std::string out;
    const double left = PLOT_LEFT + 20;
    out += "<rect x=\"" + number(left - 10) + "\" y=\"" + number(TAX_TOP + 8) +
           "\" width=\"270\" height=\"100\" fill=\"#ffffff\" stroke=\"#999999\" stroke-width=\"1\"/>\n";
    for (const Status& status : STATUSES) {
        const double y = TAX_TOP + 28 + 22 * status.legend_place;
        out += line(left, y - 4, left + 36, y - 4,
                    "stroke=\"" + std::string(status.colour) + "\" stroke-width=\"" + number(status.tax_width) + "\"");
        out += text(left + 46, y, std::string(status.answer) + "  " + std::string(status.name));
    }
    return out;
}

std::string chart() {
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << HEIGHT << "\" viewBox=\"0 0 "
        << WIDTH << " " << HEIGHT << "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222222\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

    svg << axes(TAX_TOP, TAX_BOTTOM, TAX_MAX, 10000, "", true, "Line 6 tax, 1990, no dependents", "Tax (line 6, \"6 TAX\")");
    for (const Status& status : STATUSES) {
        std::vector<Point> points;
        for (double income = 0; income <= INCOME_MAX; income += TAX_STEP)
            points.push_back({x_of(income), tax_y(tax_of(status.answer, income))});
        svg << polyline(corners(points), status, status.tax_width);
    }
    svg << legend();

    svg << axes(RATE_TOP, RATE_BOTTOM, RATE_MAX, 5, "%", false, "Marginal rate: the tax on each further dollar",
                "Marginal rate (percent)");
    // The three rates of 1990, named at the right of the panel.
    for (const int level : {15, 28, 33}) {
        svg << line(PLOT_LEFT, rate_y(level), PLOT_RIGHT, rate_y(level),
                    "stroke=\"#999999\" stroke-width=\"1\" stroke-dasharray=\"4 4\"");
        svg << text(PLOT_RIGHT + 6, rate_y(level) + 4, std::to_string(level) + "%", "font-weight=\"bold\"");
    }
    std::string ends = "The 33% band ends at";
    for (const Status& status : STATUSES) {
        const std::vector<RateRun> runs = marginal_rates(status.answer);
        std::vector<Point> steps;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double to = i + 1 < runs.size() ? runs[i + 1].from : INCOME_MAX;
            steps.push_back({x_of(runs[i].from), rate_y(runs[i].rate)});
            steps.push_back({x_of(to), rate_y(runs[i].rate)});
        }
        svg << polyline(corners(steps), status, status.rate_width);
        const double end = end_of_top_band(status.answer, runs);
        svg << text(x_of(end), rate_y(33) - 10, status.answer,
                    "text-anchor=\"middle\" font-weight=\"bold\" fill=\"" + std::string(status.colour) + "\"");
        ends += " " + std::string(status.answer) + " $" + dollars(end) + ",";
    }
    ends.back() = ';';
    ends += " above it the rate is 28% again.";
    svg << text(PLOT_LEFT, RATE_BOTTOM + 68, ends);
    svg << text(PLOT_LEFT, RATE_BOTTOM + 86,
                "Drawn from tax90's own compute_tax; the rate is the slope of the tax over each $50 of income. "
                "Where lines meet, the wider one lies beneath.");
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: tax_chart OUTPUT_FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << chart();
    out.close();
    if (!out) {
        std::fprintf(stderr, "tax_chart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
