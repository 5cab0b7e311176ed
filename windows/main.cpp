// The process entry of tax90.exe: the command line, then the estimator in
// the console.
#include <optional>

#include "app/command_line.hpp"
#include "estimator/program_flow.hpp"
#include "windows/windows_main.hpp"

namespace {

// The help's last lines: the files that come beside tax90.exe in its zip.
constexpr const char* DOCUMENTS =
    "Full documentation: README.txt and the user's guide, guide.html (open it\n"
    "in a web browser), which come beside tax90.exe in its zip.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = tax90::act_on_command_line(argc, argv, DOCUMENTS)) return *status;
    return tax90::run_in_console(tax90::run_program);
}
