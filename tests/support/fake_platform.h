//===-- fake_platform.h - the platform that test programs link ------------===//
//
// Test programs (and fuzz targets) link the library fake_platform where the
// programs users run link platform_hosted. It serves platform/files.h and
// platform/system.h as those programs see them, and lets the test watch and
// steer every request:
//
//   - File requests go to the Linux file layer, or to a MemoryFiles while one
//     lives. A FileRequestLog records them on the way and fails or cuts short
//     the ones it is told to, whichever serves them.
//   - The standard streams go to a capture function when one is set, else to
//     file descriptors 1 and 2; standard output can be made to fill up.
//   - end_process calls an exit hook when one is set; a hook leaves by
//     longjmp, so that a whole run fits inside one test.
//
// Each of these is one per process at a time. Real-mode memory is the
// hosted platform's own: a RealModeMemory over the test's bytes.
//===----------------------------------------------------------------------===//
#ifndef TESTS_SUPPORT_FAKE_PLATFORM_H
#define TESTS_SUPPORT_FAKE_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"

namespace fake_platform {

// ---- File requests -------------------------------------------------------

enum class FileOperation { open, create, read, write, seek, close, remove };

/// Test listings name a request rather than show its number.
void PrintTo(FileOperation operation, std::ostream* out);

/// One request that reached platform/files.h.
struct FileRequest {
  FileOperation operation;
  size_t size;  // bytes asked for (read, write), offset (seek), else 0
};

/// Records every file request while it lives, and fails or cuts short the
/// `nth` (counting from 1) request of one kind when told to. A failed read
/// or write moves nothing; a failed close still releases the handle.
class FileRequestLog {
 public:
  FileRequestLog();
  ~FileRequestLog();
  FileRequestLog(const FileRequestLog&) = delete;
  FileRequestLog& operator=(const FileRequestLog&) = delete;

  /// The `nth` request of `operation` fails; for a read or a write with an
  /// `accept` above 0, it moves at most `accept` bytes instead.
  void fault(FileOperation operation, size_t nth, size_t accept = 0);

  /// The sizes of the requests of `operation`, in order.
  std::vector<size_t> sizes(FileOperation operation) const;

  /// The operations of the requests, in order.
  std::vector<FileOperation> operations() const;

  /// Called by the fake file layer before it serves a request: records it
  /// and gives whether it may go ahead, lowering `*size` for a short one.
  bool admit(FileOperation operation, size_t* size);

  std::vector<FileRequest> requests;

 private:
  struct Fault {
    FileOperation operation;
    size_t nth;
    size_t accept;
  };
  std::vector<Fault> faults_;
  // Requests of each operation so far, counted as they come: a copy in the
  // small-buffer build makes thousands.
  std::map<FileOperation, size_t> seen_;
};

/// A file system in memory that serves platform/files.h while it lives, in
/// place of the Linux file layer: nothing touches the disk, and a run leaves
/// nothing behind. Names match ignoring ASCII case, as on DOS, and are
/// otherwise taken whole: there are no directories, "a\b" is one name. A
/// name may stand for a directory (which nothing opens) or a device (which
/// reads as empty, takes every write, and is no regular file). An output
/// gathers apart and takes its name only when committed, so until then the
/// name keeps what it held.
///
/// A full directory (take_no_new_file) makes no file for an output: an
/// existing file is written in place, as DOS does where no new name fits.
/// Each write goes over its bytes at once; the commit cuts it at the
/// position the writes reached, and a discard removes it once a write has
/// gone over it and leaves it as it was before. A name with no file cannot
/// be created.
class MemoryFiles {
 public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  void add_file(const std::string& name, std::vector<uint8_t> bytes);
  void add_directory(const std::string& name);
  void add_device(const std::string& name);

  /// From now on no new file can be made: outputs are written in place.
  void take_no_new_file() { full_ = true; }

  /// The bytes of the file that `name` matches; nullptr when no file does.
  const std::vector<uint8_t>* file(const std::string& name) const;

  /// Every name, as it was first given, in byte order.
  std::vector<std::string> names() const;

  /// Handles opened and not closed, committed or discarded yet.
  size_t open_count() const;

  // What platform/files.h asks of the fake, once the log has admitted it.
  platform::FileHandle open(const std::string& name);
  platform::FileHandle create_output(const std::string& name);
  bool commit_output(platform::FileHandle output);
  void discard_output(platform::FileHandle output);
  size_t read(platform::FileHandle file, void* buffer, size_t count);
  size_t write(platform::FileHandle file, const void* buffer, size_t count);
  bool seek(platform::FileHandle file, uint32_t offset);
  bool close(platform::FileHandle file);
  bool is_regular(platform::FileHandle file) const;
  bool is_same(platform::FileHandle file, const std::string& other_name) const;

 private:
  enum class Kind { file, directory, device };
  struct Entry {
    std::string name;  // as first given
    Kind kind;
    std::vector<uint8_t> bytes;
  };
  struct OpenFile {
    bool in_use = false;
    std::string key;   // of the entry, or of the name an output will take
    std::string name;  // as given when opened
    uint32_t position = 0;
    bool output = false;           // opened by create_output
    std::vector<uint8_t> pending;  // an output's bytes, until committed
    bool in_place = false;         // an output written over its file
    bool overwritten = false;      // in place: a write went over the bytes
  };

  static std::string key_of(const std::string& name);
  void add(const std::string& name, Kind kind, std::vector<uint8_t> bytes);
  platform::FileHandle open_slot(OpenFile file);
  OpenFile* find_open(platform::FileHandle file);
  const OpenFile* find_open(platform::FileHandle file) const;
  bool is_device(const OpenFile& file) const;

  std::map<std::string, Entry> entries_;  // by name folded to lower case
  std::vector<OpenFile> open_files_;      // slot i is handle FIRST_HANDLE + i
  bool full_ = false;                     // take_no_new_file
};

// ---- Standard streams and the end of the process -------------------------

/// Sends the standard streams to `capture` instead of file descriptors 1 and
/// 2; nullptr restores them.
using ConsoleCapture = void (*)(platform::Stream stream, const char* bytes, size_t count);
void capture_console(ConsoleCapture capture);

/// Lets standard output take `room` more bytes, then take every write short
/// as a full disk does: the write that crosses the limit takes what fits.
/// SIZE_MAX, the default, lifts the limit; so does the end of a run
/// (end_process). A short write on a checked standard output writes
/// LOST_OUTPUT_REPORT to standard error, where the Linux platform gives
/// its message, and ends the run with status 1.
void limit_standard_output(size_t room);
constexpr const char* LOST_OUTPUT_REPORT = "(standard output lost)\n";

/// Called by end_process instead of exiting, when set. A hook leaves by
/// longjmp; if it returns, the process exits after all.
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

}  // namespace fake_platform

#endif
