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
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// How the output is written.
enum class OutputKind : uint8_t {
  none,
  direct,    // a device or a FIFO: written as it comes, never removed
  staged,    // a new file beside the output, renamed over it at the commit
  in_place,  // the file itself, its bytes gathered until the commit
};

// The output in progress, between create_output and commit_output or
// discard_output. A signal handler reads it, so it lives in fixed storage
// and changes only while the signals it serves are blocked.
struct Output {
  int fd = -1;
  int directory = -1;  // the output's directory, for the *at calls
  OutputKind kind = OutputKind::none;
  bool created = false;      // in place: this run made the file
  bool overwriting = false;  // in place: the commit writes over the old bytes
  int replace_error = 0;     // errno of a rename that the commit was refused
  // What a new file takes at the commit, after the last write (a write by
  // an unprivileged user clears the set-ID bits): the replaced file's
  // owner, group and mode when `replaces`, else the mode of a new file.
  bool replaces = false;
  struct stat replaced = {};
  mode_t new_mode = 0;
  char staged_name[16] = {};
  const char* base = nullptr;  // the last component of `path`
  char path[PATH_MAX] = {};    // the file that the output's name leads to
};

Output output;

// An output written in place gathers here, so that the old bytes stay
// until the whole image is known: the converter's largest image fits.
uint8_t gathered[IN_PLACE_OUTPUT_MAX];
size_t gathered_size = 0;

// Forgets the output and lets its directory go. The path is left as it is:
// nothing reads it unless the kind says so, and clearing 4 KiB each run
// would cost more than the rest of the bookkeeping. Async-signal-safe.
void forget_output() {
  if (output.directory >= 0) ::close(output.directory);
  output.fd = -1;
  output.directory = -1;
  output.kind = OutputKind::none;
  output.created = false;
  output.overwriting = false;
}

// Whether a signal, caught, ends the run after the new file is removed. The
// faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP) are left to end it as
// they do: the run is past trusting its own state. SIGPIPE is ignored from
// the program's start (start_program): a write to a closed pipe fails
// instead. Signals whose default leaves the process running (SIGCHLD,
// SIGCONT, SIGURG, SIGWINCH, the stops) need nothing.
bool ends_run_with_clean_up(int signal) {
  switch (signal) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGABRT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSYS:
      return true;
    default:
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}

// Every signal ends_run_with_clean_up names.
sigset_t terminating_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal = 1; signal < NSIG; ++signal)
    if (ends_run_with_clean_up(signal)) ::sigaddset(&set, signal);
  return set;
}

// Holds back the terminating signals while it lives, so that the output
// record and the files it names change together.
class InterruptionsHeld {
 public:
  InterruptionsHeld() {
    sigset_t held = terminating_signals();
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptionsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Removes what the run made for the output, and an older file that the
// commit was writing over (cut to 0 bytes first, so that where the directory
// keeps it no part of an image remains). The descriptor stays open for the
// caller to close. Async-signal-safe.
void remove_output_file() {
  if (output.kind == OutputKind::staged) {
    ::unlinkat(output.directory, output.staged_name, 0);
  } else if (output.kind == OutputKind::in_place) {
    if (output.overwriting && output.fd >= 0) {
      // Where the cut fails there is nothing better to do: the file goes next.
      [[maybe_unused]] int cut = ::ftruncate(output.fd, 0);
    }
    if (output.overwriting || output.created) ::unlinkat(output.directory, output.base, 0);
  }
}

void on_interruption(int signal) {
  remove_output_file();
  if (output.fd >= 0) ::close(output.fd);
  forget_output();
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

// Opens the directory of output.path for the *at calls, however deep it
// lies, and points output.base at the last component. False, with errno,
// when it cannot.
bool open_output_directory() {
  size_t kept = directory_length(output.path);
  output.base = output.path + kept;
  if (*output.base == '\0') {
    errno = EISDIR;  // a name that ends in a slash is a directory's
    return false;
  }
  if (kept == 0) {
    output.directory = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  } else {
    char last = output.path[kept];
    output.path[kept] = '\0';
    output.directory = ::open(output.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    output.path[kept] = last;
  }
  return output.directory >= 0;
}

// A sticky directory lets a file be replaced only by its owner, the
// directory's owner or a privileged user: the rename at the commit would
// be refused after the whole image was written.
bool replace_refused(const struct stat& old) {
  struct stat directory;
  if (::fstat(output.directory, &directory) != 0 || (directory.st_mode & S_ISVTX) == 0)
    return false;
  uid_t caller = ::geteuid();
  return caller != 0 && old.st_uid != caller && directory.st_uid != caller;
}

// Gives the new file `fd` the owner, group and mode of the file it will
// replace. Where the owner cannot be given, the set-user-ID bit goes, and
// the set-group-ID bit too unless the group could be kept: the new program
// must not run as someone its old owner never was.
bool take_over_owner_and_mode(int fd, const struct stat& old) {
  auto mode = static_cast<mode_t>(old.st_mode & 07777);
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= static_cast<mode_t>(~S_ISUID);
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
      mode &= static_cast<mode_t>(~S_ISGID);
  }
  return ::fchmod(fd, mode) == 0;
}

// Fills the XXXXXX of ".tarvo-XXXXXX" with letters and digits nobody can
// guess: other users may share the directory.
void fill_staged_name() {
  static constexpr char PATTERN[] = ".tarvo-XXXXXX";
  static constexpr char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static_assert(sizeof PATTERN <= sizeof output.staged_name);
  ::memcpy(output.staged_name, PATTERN, sizeof PATTERN);
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
           static_cast<uint64_t>(::getpid()) << 32;
  }
  for (size_t i = sizeof PATTERN - 7; i < sizeof PATTERN - 1; ++i) {
    output.staged_name[i] = LETTERS[bits % (sizeof LETTERS - 1)];
    bits /= sizeof LETTERS - 1;
  }
}

// A new file beside output.path with a name nobody uses, readable by its
// owner alone until the commit; -1 when the directory takes no new file.
int create_staged() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fill_staged_name();
    InterruptionsHeld held;
    int fd = ::openat(output.directory, output.staged_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    output.fd = fd;
    output.kind = OutputKind::staged;
    break;
  }
  return output.kind == OutputKind::staged ? output.fd : -1;
}

// The owner, group and mode that the new file `fd` takes at the commit.
bool settle_owner_and_mode(int fd) {
  return output.replaces ? take_over_owner_and_mode(fd, output.replaced)
                         : ::fchmod(fd, output.new_mode) == 0;
}

// The file itself, opened without truncation: an older file keeps its
// bytes until the commit. A file that did not exist is made, if it can be.
int open_in_place(bool found) {
  InterruptionsHeld held;
  int flags = O_WRONLY | O_CLOEXEC | (found ? 0 : O_CREAT | O_EXCL);
  int fd = ::openat(output.directory, output.base, flags, 0666);
  if (fd < 0) return -1;
  output.fd = fd;
  output.kind = OutputKind::in_place;
  output.created = !found;
  gathered_size = 0;
  return fd;
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes the gathered image over the file from its start, cuts it there and
// syncs it; on failure cuts it to 0 bytes and removes it where the directory
// allows, so that no half-written image remains.
bool write_over_in_place() {
  {
    InterruptionsHeld held;
    output.overwriting = true;
  }
  bool written = true;
  for (size_t done = 0; written && done < gathered_size;) {
    ssize_t put = retry_interrupted([&] {
      return ::pwrite(output.fd, gathered + done, gathered_size - done, static_cast<off_t>(done));
    });
    written = put > 0;
    if (written) done += static_cast<size_t>(put);
  }
  written = written && ::ftruncate(output.fd, static_cast<off_t>(gathered_size)) == 0 &&
            ::fsync(output.fd) == 0;
  if (!written) note_failure();
  InterruptionsHeld held;
  if (!written) remove_output_file();
  output.overwriting = false;
  output.created = false;
  return written;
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
  if (file == output.fd && output.kind == OutputKind::in_place) {
    // Gathered in order; what does not fit is not accepted.
    size_t room = sizeof gathered - gathered_size;
    size_t taken = count < room ? count : room;
    ::memcpy(gathered + gathered_size, bytes, taken);
    gathered_size += taken;
    return taken;
  }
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
  output.replace_error = 0;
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
    if (fd < 0) {
      note_failure();
      return NO_FILE;
    }
    output.fd = fd;
    output.kind = OutputKind::direct;
    return fd;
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
  if (!open_output_directory()) {
    note_failure();
    return NO_FILE;
  }
  // Other hard links of a replaced file keep its old bytes: the new file
  // takes only this name.
  if (!found || !replace_refused(status)) {
    output.replaces = found;
    output.replaced = status;
    output.new_mode = found ? 0 : new_file_mode();
    int fd = create_staged();
    if (fd >= 0) return fd;
  }
  // No new file beside it (a directory that takes none), or one that could
  // not take its name: the file itself. Why that fails too is the reason
  // given.
  int fd = open_in_place(found);
  if (fd < 0) {
    note_failure();
    forget_output();
    return NO_FILE;
  }
  return fd;
}

bool commit_output(FileHandle file) {
  failure_reason = nullptr;
  bool done;
  if (output.kind == OutputKind::in_place) {
    // The fsync reported what the disk had to say: the close has nothing
    // left to add.
    done = write_over_in_place();
    ::close(file);
  } else {
    // The new bytes reach the disk before they take the name, so that not
    // even a power cut leaves a name holding a partial image.
    bool staged = output.kind == OutputKind::staged;
    bool written = !staged || (settle_owner_and_mode(file) && ::fsync(file) == 0);
    if (!written) note_failure();
    done = ::close(file) == 0 && written;
    if (!done && written) note_failure();
    if (done && staged) {
      InterruptionsHeld held;
      output.fd = -1;
      done = ::renameat(output.directory, output.staged_name, output.directory, output.base) == 0;
      if (!done) {
        output.replace_error = errno;
        note_failure();
      }
    }
  }
  InterruptionsHeld held;
  output.fd = -1;
  if (!done) remove_output_file();
  forget_output();
  return done;
}

void discard_output(FileHandle file) {
  InterruptionsHeld held;
  ::close(file);
  remove_output_file();
  forget_output();
}

const char* replace_failure_reason() {
  return output.replace_error == 0 ? nullptr : ::strerror(output.replace_error);
}

void clean_up_on_interruption() {
  struct sigaction action = {};
  action.sa_handler = on_interruption;
  ::sigfillset(&action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!ends_run_with_clean_up(signal)) continue;
    struct sigaction previous;
    // A signal ignored from the start (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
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
  report_with_reason(format, argument, failure_reason);
}

}  // namespace platform::hosted
