//===-- captured_run.cc - run a program's core inside the test process ----===//
#include "tests/support/captured_run.h"

#include <csetjmp>

#include "platform/console.h"
#include "tests/support/fake_platform.h"

namespace test_support {
namespace {

CapturedRun* current = nullptr;
std::jmp_buf exit_point;
// Set between setjmp and longjmp, so not a local.
bool body_returned = false;

void capture(platform::Stream stream, const char* bytes, size_t count) {
  std::string& target = stream == platform::Stream::output ? current->output : current->error;
  target.append(bytes, count);
  current->console.append(bytes, count);
}

[[noreturn]] void on_exit(int status) {
  current->status = status;
  current->exited = true;
  std::longjmp(exit_point, 1);
}

}  // namespace

CapturedRun run_captured(const std::function<int()>& body) {
  CapturedRun run;
  current = &run;
  fake_platform::capture_console(capture);
  fake_platform::set_exit_hook(on_exit);
  body_returned = false;
  if (setjmp(exit_point) == 0) {
    int status = body();
    body_returned = true;
    // A returned status still goes out through exit_program, as in main(),
    // which writes out buffered standard output.
    platform::exit_program(status);
  }
  fake_platform::set_exit_hook(nullptr);
  fake_platform::capture_console(nullptr);
  current = nullptr;
  run.exited = !body_returned;
  return run;
}

CapturedRun run_captured(int (*entry)(int, char* const*),
                         const std::vector<std::string>& arguments) {
  std::vector<std::string> storage = arguments;
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return run_captured([&] { return entry(static_cast<int>(storage.size()), argv.data()); });
}

std::vector<std::string> split_lines(const std::string& text, bool* complete) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (complete) *complete = start == text.size();
  return lines;
}

}  // namespace test_support
