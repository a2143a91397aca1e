//===-- captured_run.h - run a program's core inside the test process -----===//
//
// Captures what the core prints on the two standard streams and the status
// it ends with, whether it returns it or leaves through exit_program.
//===----------------------------------------------------------------------===//
#ifndef TESTS_SUPPORT_CAPTURED_RUN_H
#define TESTS_SUPPORT_CAPTURED_RUN_H

#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct CapturedRun {
  std::string output;   // standard output
  std::string error;    // standard error
  std::string console;  // both, in the order the bytes were written
  int status = -1;      // exit status
  bool exited = false;  // ended through exit_program rather than returning
};

/// Calls `body` with the console captured; its return value is the status
/// unless the code inside ends the run through exit_program first.
/// Code that leaves by exit_program skips no destructors: the core has none.
CapturedRun run_captured(const std::function<int()>& body);

/// Calls an entry routine of the form int(int argc, char* const* argv) with
/// `arguments` (the program's name first).
CapturedRun run_captured(int (*entry)(int, char* const*),
                         const std::vector<std::string>& arguments);

/// The lines of `text`, each without its line end; a last line without one
/// is left out, and `complete`, if given, tells whether there was none.
std::vector<std::string> split_lines(const std::string& text, bool* complete = nullptr);

}  // namespace test_support

#endif
