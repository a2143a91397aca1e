//===-- files.cc - binary files by Linux path -----------------------------===//
//
// A name is a Linux path, used as given when it exists. A file written by a
// DOS tool may be called HELLO.EXE where the command line says hello.exe:
// when the path does not exist, it is resolved component by component, each
// the exact spelling when it exists, else the entry of that directory that
// matches it ignoring ASCII case, else the spelling as given. An output's
// last component is always the spelling as given: that is what a new file
// is called.
//
// Why the last request failed is kept for its message (report_file_failure).
//===----------------------------------------------------------------------===//
#include "platform/hosted/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/hosted/interrupted.h"
#include "platform/hosted/unix_calls.h"
#include "platform/limits.h"
#include "platform/text.h"

namespace platform::hosted {
namespace {

static_assert(converter::NAME_STORAGE == PATH_MAX, "a name is stored as Linux takes a path");

// Why the last request failed, as the system words it; nullptr when it did
// not fail or the system gave no reason.
const char* failure_reason = nullptr;

void note_failure(int error) { failure_reason = ::strerror(error); }
void note_failure() { note_failure(errno); }

// A device, a FIFO or a socket where an input file is expected.
constexpr const char* NOT_REGULAR = "Not a regular file";

// Linux paths live in fixed buffers of PATH_MAX bytes, the longest path the
// kernel takes: a name that would not fit is a file that cannot be found.
using Path = char[PATH_MAX];

bool equal_ignoring_case(const char* a, const char* b) {
  size_t i = 0;
  for (; a[i] != '\0' && b[i] != '\0'; ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return a[i] == b[i];
}

bool exists(const char* path) {
  struct stat status;
  return ::lstat(path, &status) == 0;
}

// The entry of a directory that matches a component ignoring case, the
// least in byte order when several do.
struct CaseMatch {
  const char* component;
  char least[NAME_MAX + 1];
  bool any;
};

void consider_entry(void* context, const char* entry) {
  auto* match = static_cast<CaseMatch*>(context);
  if (!equal_ignoring_case(match->component, entry)) return;
  if (!match->any || ::strcmp(match->least, entry) > 0) ::strcpy(match->least, entry);
  match->any = true;
}

// Replaces the component that starts at path[start] (up to the NUL) with the
// entry of its directory, path[0..start), that matches it ignoring case; the
// least in byte order when several do, so that the choice never depends on
// the order of the directory. ASCII case alone differs: the entry is as long
// as the component (and so fits NAME_MAX).
bool match_ignoring_case(char* path, size_t start) {
  char first = path[start];
  path[start] = '\0';
  int dir = ::open(start == 0 ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  path[start] = first;
  if (dir < 0) return false;
  CaseMatch match;
  match.component = path + start;
  match.any = false;
  for_each_entry(dir, consider_entry, &match);
  if (match.any) ::memcpy(path + start, match.least, ::strlen(match.least));
  return match.any;
}

// The path that `name` stands for, in `path`: the name itself when it
// exists, else with each missing component matched ignoring case; the last
// component stays as given when `keep_last`. False when it would not fit.
bool resolve(const char* name, Path& path, bool keep_last) {
  size_t length = ::strlen(name);
  if (length >= sizeof path) return false;
  ::memcpy(path, name, length + 1);
  if (exists(path)) return true;

  // Component by component, each resolved before the next is looked up.
  // The last component, while no earlier one was replaced, makes the whole
  // path that was just found missing: no need to look it up again.
  bool replaced = false;
  for (size_t start = path[0] == '/' ? 1 : 0; start <= length;) {
    size_t end = start;
    while (end < length && path[end] != '/') ++end;
    bool last = end == length;
    if (end > start && !(last && keep_last)) {
      path[end] = '\0';
      bool missing = (last && !replaced) || !exists(path);
      if (missing && match_ignoring_case(path, start)) replaced = true;
      if (!last) path[end] = '/';
    }
    start = end + 1;
  }
  return true;
}

// The output in progress, between create_output and commit_output or
// discard_output. A signal handler reads it, so it lives in fixed storage
// and changes only while the signals it serves are blocked.
struct Output {
  int fd = -1;
  bool staged = false;             // fd is a new file at `staged_path`
  bool delete_on_failure = false;  // written in place: a regular file
  char staged_path[PATH_MAX] = {};
  char path[PATH_MAX] = {};  // the file that the output's name leads to
};

Output output;

// Forgets the output. The paths are left as they are: nothing reads them
// unless a flag says so, and clearing 8 KiB each run would cost more than
// the rest of the bookkeeping. Async-signal-safe.
void forget_output() {
  output.fd = -1;
  output.staged = false;
  output.delete_on_failure = false;
}

constexpr int INTERRUPTIONS[] = {SIGINT, SIGTERM, SIGHUP};

// Holds back the interruptions while it lives, so that the output record
// and the files it names change together.
class InterruptionsHeld {
 public:
  InterruptionsHeld() {
    sigset_t held;
    ::sigemptyset(&held);
    for (int signal : INTERRUPTIONS) ::sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptionsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Removes what the run made for the output and forgets it. Async-signal-safe.
void remove_output_file() {
  if (output.staged)
    ::unlink(output.staged_path);
  else if (output.delete_on_failure)
    ::unlink(output.path);
  forget_output();
}

void on_interruption(int signal) {
  if (output.fd >= 0) ::close(output.fd);
  remove_output_file();
  // The run ends by the same signal, so that its parent sees it.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Characters of `path` up to and including its last slash.
size_t directory_length(const char* path) {
  const char* slash = ::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Moves `path` on to the file it leads to through symbolic links, which are
// left alone: what replaces the file must replace their target. False when
// that path would not fit.
bool follow_links(Path& path) {
  for (int hops = 0; hops < 40; ++hops) {  // Linux gives up at 40 too
    Path target;
    ssize_t length = ::readlink(path, target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) break;
    size_t kept = target[0] == '/' ? 0 : directory_length(path);
    auto size = static_cast<size_t>(length);
    if (kept + size >= sizeof path) return false;
    ::memcpy(path + kept, target, size);
    path[kept + size] = '\0';
  }
  return true;
}

// A new file beside output.path with a name nobody uses, with the permission
// bits `mode`; -1 when the directory takes no new file.
int create_staged(mode_t mode) {
  static constexpr char PATTERN[] = ".tarvo-XXXXXX";
  size_t kept = directory_length(output.path);
  if (kept + sizeof PATTERN > sizeof output.staged_path) return -1;
  ::memcpy(output.staged_path, output.path, kept);
  ::memcpy(output.staged_path + kept, PATTERN, sizeof PATTERN);
  InterruptionsHeld held;
  int fd = make_unique_file(output.staged_path);
  if (fd < 0) return -1;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(output.staged_path);
    return -1;
  }
  output.fd = fd;
  output.staged = true;
  return fd;
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FileHandle open_for_reading(const char* name) {
  // Only a regular file is an input, as on DOS, where a directory does not
  // open and a device is refused. A FIFO or a terminal would block the open
  // or the reads: a special file is looked at before it is opened, and
  // opened without waiting in case it was put there meanwhile.
  failure_reason = nullptr;
  Path path;
  struct stat status;
  if (!resolve(name, path, false)) {
    note_failure(ENAMETOOLONG);
    return NO_FILE;
  }
  if (::stat(path, &status) != 0) {
    note_failure();
    return NO_FILE;
  }
  if (!S_ISREG(status.st_mode)) {
    failure_reason = S_ISDIR(status.st_mode) ? ::strerror(EISDIR) : NOT_REGULAR;
    return NO_FILE;
  }
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    note_failure();
    return NO_FILE;
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    failure_reason = NOT_REGULAR;
    ::close(fd);
    return NO_FILE;
  }
  return fd;
}

size_t read_file(FileHandle file, void* buffer, size_t count) {
  failure_reason = nullptr;
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t got = retry_interrupted([&] { return ::read(file, bytes + done, count - done); });
    if (got < 0) note_failure();
    if (got <= 0) break;  // 0: the end of the file, which is no error
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  failure_reason = nullptr;
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t put = retry_interrupted([&] { return ::write(file, bytes + done, count - done); });
    if (put < 0) note_failure();
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

bool seek_file(FileHandle file, uint32_t offset) {
  failure_reason = nullptr;
  if (::lseek(file, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1)) return true;
  note_failure();
  return false;
}

FileHandle create_output(const char* name) {
  forget_output();
  failure_reason = nullptr;
  if (!resolve(name, output.path, true) || !follow_links(output.path)) {
    note_failure(ENAMETOOLONG);
    return NO_FILE;
  }
  const char* path = output.path;
  struct stat status;
  bool found = ::stat(path, &status) == 0;
  if (!found && errno == ENAMETOOLONG) {
    // A last component longer than a folder takes: the new file beside it
    // would be made and written, and only the rename refuse the name.
    note_failure();
    return NO_FILE;
  }
  if (found && !S_ISREG(status.st_mode)) {
    // A device or a FIFO takes the bytes directly and is never removed; a
    // directory fails to open.
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) note_failure();
    output.fd = fd;
    return fd < 0 ? NO_FILE : fd;
  }
  if (found) {
    // A file that could not be written in place is not replaced either.
    int probe = ::open(path, O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
      note_failure();
      return NO_FILE;
    }
    ::close(probe);
  }
  // Other hard links of a replaced file keep its old bytes: the new file
  // takes only this name.
  int fd = create_staged(found ? status.st_mode & 07777 : new_file_mode());
  if (fd >= 0) return fd;

  // No new file beside it (a directory without write permission): the file
  // itself, truncated. Why that fails too is the reason given.
  InterruptionsHeld held;
  fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    note_failure();
    return NO_FILE;
  }
  output.fd = fd;
  output.delete_on_failure = is_regular_file(fd);
  return fd;
}

bool commit_output(FileHandle file) {
  // The new bytes reach the disk before they take the name, so that not
  // even a power cut leaves a name holding a partial image.
  failure_reason = nullptr;
  bool written = !output.staged || ::fsync(file) == 0;
  if (!written) note_failure();
  bool closed = ::close(file) == 0 && written;
  if (!closed && written) note_failure();
  InterruptionsHeld held;
  output.fd = -1;
  if (closed && output.staged) {
    closed = ::rename(output.staged_path, output.path) == 0;
    if (!closed) note_failure();
  }
  if (closed) {
    forget_output();
    return true;
  }
  remove_output_file();
  return false;
}

void discard_output(FileHandle file) {
  InterruptionsHeld held;
  ::close(file);
  output.fd = -1;
  remove_output_file();
}

void clean_up_on_interruption() {
  struct sigaction action = {};
  action.sa_handler = on_interruption;
  ::sigfillset(&action.sa_mask);
  for (int signal : INTERRUPTIONS) {
    struct sigaction previous;
    // A signal ignored from the start (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

bool close_file(FileHandle file) {
  // Linux releases the descriptor even when close reports an error.
  failure_reason = nullptr;
  if (::close(file) == 0) return true;
  note_failure();
  return false;
}

bool is_regular_file(FileHandle file) {
  struct stat status;
  return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
}

bool is_same_file(FileHandle file, const char*, const char* other_name) {
  // Device and inode settle it: hard links, symbolic links and case variants
  // all lead to the same inode.
  struct stat open_file;
  struct stat other;
  if (::fstat(file, &open_file) != 0) return false;
  Path other_path;
  // The output's name, whose last component is taken as given.
  if (!resolve(other_name, other_path, true) || ::stat(other_path, &other) != 0) return false;
  return open_file.st_dev == other.st_dev && open_file.st_ino == other.st_ino;
}

void forget_failure_reason() { failure_reason = nullptr; }

void report_file_failure(const char* format, const char* argument) {
  // The reason goes in before the format's line end: the format with its
  // "\n" replaced by ": %s\n". Our formats are short; one that is not
  // goes out as it is.
  char with_reason[256];
  size_t length = ::strlen(format);
  if (failure_reason == nullptr || length == 0 || format[length - 1] != '\n' ||
      length + 5 > sizeof with_reason) {
    err(format, argument);
    return;
  }
  ::memcpy(with_reason, format, length - 1);
  ::memcpy(with_reason + length - 1, ": %s\n", 6);
  err(with_reason, argument, failure_reason);
}

}  // namespace platform::hosted
