//===-- files.cc - binary files through DOS's own services ----------------===//
#include "platform/files.h"

#include "platform/code_size.h"
#include "platform/console.h"
#include "platform/dos/int21.h"
#include "platform/dos/interruption.h"
#include "platform/limits.h"
#include "platform/system.h"

namespace platform {
namespace {

uint16_t handle_of(FileHandle file) { return static_cast<uint16_t>(file); }

bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The error of a request that met a critical error answered with Fail: the
// disk is not to be tried again.
constexpr uint16_t FAILED_ON_CRITICAL_ERROR = 0x53;

// The output in progress, between create_output and commit_output or
// discard_output; end_interrupted_run reads it too. handle, staged,
// delete_on_failure and in_place are set only once an output file exists,
// and every commit or discard clears them (settle_output): between runs,
// and after a create_output that failed, they are zero, so the handler
// finds nothing to close or delete.
struct Output {
  uint16_t handle;  // 0: none (a handle that is never an output)
  // An older file written in place, opened without truncation: its handle,
  // else 0. Its bytes stay until the first write goes over them.
  uint16_t in_place;
  bool staged;             // handle is a new file, named staged_name
  bool delete_on_failure;  // a file of this run's bytes, not a device
  const char* name;        // the output's name; the caller keeps it
  char staged_name[DOS_STAGED_NAME_SIZE];
};

Output output;

// Out of line, for size: three places delete a file.
SIZE_NOINLINE void delete_file(const char* name) { (void)dos::remove(name); }

// Closes the output, cutting an older file written in place where the
// image ends first: its current position.
bool close_output_file(FileHandle file) {
  return dos::cut_and_close(handle_of(file), output.in_place);
}

// Removes what the run made for the output. Out of line, for size.
SIZE_NOINLINE void remove_output_file() {
  if (output.staged)
    delete_file(output.staged_name);
  else if (output.delete_on_failure)
    delete_file(output.name);
}

}  // namespace

// Kept, and kept global through link-time optimisation: only the Ctrl-C
// handler's asm, in interruption.cc, calls it.
[[gnu::used, gnu::externally_visible]] void end_interrupted_run() {
  // Ignored: the output is removed next, whatever its close reports.
  if (output.handle != 0) (void)close_file(static_cast<FileHandle>(output.handle));
  remove_output_file();
  end_process(1);
}

namespace {

// The output is in place or removed: it is forgotten (the names stay until
// the next create_output sets them), and an interruption that came while
// its name changed hands ends the run now.
void settle_output() {
  output.handle = 0;
  output.in_place = 0;
  output.staged = false;
  output.delete_on_failure = false;
  interruption_deferred = 0;
  if (interruption_pending != 0) end_process(1);
}

}  // namespace

FileHandle open_for_reading(const char* name) {
  uint16_t ax;
  if (!dos::open(name, dos::Access::read, ax)) return NO_FILE;
  auto file = static_cast<FileHandle>(ax);
  // DOS opens a device by its name whatever the extension (CON.EXE is the
  // keyboard, AUX.EXE the serial port); a read would wait on it. Only a
  // file on a disk is one to read.
  if (!is_regular_file(file)) {
    (void)close_file(file);  // nothing was read or written through it
    return NO_FILE;
  }
  return file;
}

FileHandle create_output(const char* name) {
  // `output` holds no output here: zero from the start, forgotten by each
  // commit or discard, and a start that failed set nothing but names.
  output.name = name;
  uint16_t ax;
  if (dos::open(name, dos::Access::write, ax)) {
    // A device (NUL, CON, a printer) takes the bytes directly and is never
    // deleted.
    auto file = static_cast<FileHandle>(ax);
    if (!is_regular_file(file)) {
      output.handle = ax;
      return file;
    }
    (void)close_file(file);  // only opened to see what the name is
  } else {
    // A name that exists but does not open for writing (a directory, a
    // read-only file) could not be created in place either.
    if (dos::exists(name)) return NO_FILE;
  }

  // DOS 3 and later make a file of a new name (5Ah) in the output's
  // directory: its name up to the last '\\' or ':'.
  if (dos::version() >= 0x0300) {
    size_t directory = 0;
    for (size_t i = 0; name[i] != '\0'; ++i) {
      output.staged_name[i] = name[i];
      if (name[i] == '\\' || name[i] == ':') directory = i + 1;
    }
    output.staged_name[directory] = '\0';
    if (dos::create_new(output.staged_name, ax)) {
      output.staged = true;
      output.handle = ax;
      return static_cast<FileHandle>(ax);
    }
    if (ax == FAILED_ON_CRITICAL_ERROR) return NO_FILE;
  }
  // DOS 2, or no room for another entry in the directory: the file itself.
  // An older file is opened, not truncated, so that a run refused before
  // the copy (the header, the relocation table) leaves it as it was; the
  // commit cuts it to the image's length. Only a file that did not exist is
  // created.
  if (dos::open(name, dos::Access::write, ax)) {
    output.in_place = ax;
  } else {
    if (!dos::create(name, ax)) return NO_FILE;
    output.delete_on_failure = true;
  }
  output.handle = ax;
  return static_cast<FileHandle>(ax);
}

bool commit_output(FileHandle file) {
  bool ok = close_output_file(file);
  if (ok && output.staged) {
    // Once the old file is gone, the new one takes its name before an
    // interruption ends the run. An old file that cannot be deleted stays,
    // and the rename then fails.
    interruption_deferred = 1;
    delete_file(output.name);
    ok = dos::rename(output.staged_name, output.name);
  }
  if (!ok) remove_output_file();
  settle_output();
  return ok;
}

void discard_output(FileHandle file) {
  interruption_deferred = 1;
  (void)close_file(file);  // ignored: the file is removed next
  remove_output_file();
  settle_output();
}

// DOS reports a rename it refuses as any failed write: no reason of its own.
const char* replace_failure_reason() { return nullptr; }

namespace {

// Reads or writes in requests of at most DOS_TRANSFER_MAX bytes, until
// `count` bytes have moved or a request moves fewer than it asked for: a
// read at the end of the file, a write to a full disk (DOS takes fewer and
// reports no error). It never asks for 0 bytes: on DOS a write of 0
// truncates the file. One loop for both directions, for size.
SIZE_NOINLINE size_t transfer(dos::Transfer direction, FileHandle file, char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    auto piece =
        static_cast<uint16_t>(count - done < DOS_TRANSFER_MAX ? count - done : DOS_TRANSFER_MAX);
    uint16_t moved;
    if (!dos::transfer(direction, handle_of(file), bytes + done, piece, moved)) break;
    done += moved;
    if (moved < piece) break;
  }
  return done;
}

}  // namespace

size_t read_file(FileHandle file, void* buffer, size_t count) {
  return transfer(dos::Transfer::read, file, static_cast<char*>(buffer), count);
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  // An older file written in place is lost from its first overwritten byte
  // on: a failure from then on removes it rather than leave it half old.
  if (handle_of(file) == output.in_place) output.delete_on_failure = true;
  // A write only reads the buffer; the one loop serves both directions.
  return transfer(dos::Transfer::write, file, const_cast<char*>(static_cast<const char*>(buffer)),
                  count);
}

bool seek_file(FileHandle file, uint32_t offset) { return dos::seek(handle_of(file), offset); }

bool close_file(FileHandle file) { return dos::close(handle_of(file)); }

// Left to the compiler, which puts a copy in each of its two callers: they
// then test the device bit themselves, in fewer bytes than a call takes.
bool is_regular_file(FileHandle file) {
  // Bit 7 of the device information marks a device (CON, NUL, a printer)
  // rather than a file on a disk.
  uint16_t information;
  return dos::device_information(handle_of(file), information) && (information & 0x80) == 0;
}

bool is_same_file(FileHandle, const char* name, const char* other_name) {
  // DOS has no file identity to ask for; two names mean one file when DOS
  // makes the same canonical name of both. Where it makes none (DOS 2 lacks
  // the function; a name it refuses), the names as given are all there is
  // to compare: that still stops "tarvo prog.bin" from truncating its input.
  static char first[DOS_CANONICAL_NAME_SIZE];
  static char second[DOS_CANONICAL_NAME_SIZE];
  bool canonical = dos::canonical_name(name, first) && dos::canonical_name(other_name, second);
  return same_text(canonical ? first : name, canonical ? second : other_name);
}

// DOS's error codes are not shown: the message is the whole line.
void report_file_failure(const char* format, const char* argument) { err(format, argument); }

}  // namespace platform
