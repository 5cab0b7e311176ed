// A Windows program for the end-to-end tests: a stand-in for tax90.exe
// that takes the console through the same run (run_in_console), draws one
// line and then fails the way its argument names, so that the ways out no
// keystroke reaches are seen to give the console back:
//   terminate  std::terminate, as when an exception meets noexcept
//   bad-alloc  std::bad_alloc thrown out of the program
// The line tells how much of the main thread's stack is kept for the crash
// handler: Wine ends a program whose main thread overflows its stack
// before any handler runs, so that the reserve can only be read here.
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <windows.h>

#include "windows/windows_main.hpp"

namespace {

const char* failure = "";

void fail(tax90::Console& console) {
    ULONG kept = 0;  // 0 asks for the reserve and leaves it as it is
    SetThreadStackGuarantee(&kept);
    console.put_text("stack kept for the crash handler: " + std::to_string(kept));
    console.flush();
    if (std::strcmp(failure, "terminate") == 0) std::terminate();
    if (std::strcmp(failure, "bad-alloc") == 0) throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) failure = argv[1];
    return tax90::run_in_console(fail);
}
