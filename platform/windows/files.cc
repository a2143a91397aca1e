//===-- files.cc - binary files by name on Windows ------------------------===//
//
// The requests of platform/files.h through the wide Windows API, with the
// contract they have on Linux: an output goes to a new file in its folder
// and replaces the old one only when complete, a device is written and
// never removed, an input is a disk file, and the same file is known by its
// volume and file index whatever the spelling or link that leads to it.
// Windows names need no help with case: the file system ignores it.
//===----------------------------------------------------------------------===//
#include "platform/hosted/files.h"

#include <windows.h>

#include "platform/limits.h"
#include "platform/windows/wide.h"

namespace platform::hosted {
namespace {

using windows::full_path;
using windows::WidePath;

// Why the last request failed, for its message (report_file_failure); 0
// when it gave no reason.
DWORD failure = 0;

// The system's reason when the last commit wrote the output whole but
// could not put it in place (replace_failure_reason); 0 otherwise.
DWORD replace_failure = 0;

// The system's text for `code` in UTF-8, without its full stop and line
// end, in `text` of `size` bytes; its length, 0 when there is none.
size_t reason_text(DWORD code, char* text, size_t size) {
  wchar_t wide[256];
  DWORD units = 0;
  if (code != 0)
    units = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, wide, 256, nullptr);
  while (units > 0 && (wide[units - 1] == L'\n' || wide[units - 1] == L'\r' ||
                       wide[units - 1] == L' ' || wide[units - 1] == L'.'))
    --units;
  size_t length = windows::to_utf8(wide, units, text, size - 1);
  text[length] = '\0';
  return length;
}

// Keeps the reason of the request that has just failed; gives `result`.
template <typename T>
T failed(T result) {
  failure = ::GetLastError();
  return result;
}

// A FileHandle is the Windows handle itself: only its low 32 bits count,
// and they come back sign-extended (Windows keeps handles so for 32-bit
// programs), which makes INVALID_HANDLE_VALUE NO_FILE.
HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)); }

FileHandle file_of(HANDLE handle) {
  return static_cast<FileHandle>(reinterpret_cast<intptr_t>(handle));
}

// Closes the file; false when closing failed.
bool release(FileHandle file) { return ::CloseHandle(handle_of(file)) != 0; }

// The output in progress, between create_output and commit_output or
// discard_output. The console's interruption handler runs on a thread of
// its own: it and the requests that change the record take `guard`.
struct Output {
  FileHandle file = NO_FILE;
  bool staged = false;       // a new file at `staged_path`
  bool in_place = false;     // `path` itself, its bytes gathered until the commit
  bool created = false;      // in place: this run made the file
  bool overwriting = false;  // in place: the commit writes over the old bytes
  bool existed = false;      // `path` held a file before
  DWORD attributes = 0;      // that file's
  WidePath staged_path;
  WidePath path;  // the file that the output's name leads to
};

Output output;

// An output written in place gathers here, so that the old bytes stay
// until the whole image is known: the converter's largest image fits.
uint8_t gathered[IN_PLACE_OUTPUT_MAX];
size_t gathered_size = 0;

CRITICAL_SECTION guard;
bool guard_ready = false;

class Guarded {
 public:
  Guarded() {
    if (guard_ready) ::EnterCriticalSection(&guard);
  }
  ~Guarded() {
    if (guard_ready) ::LeaveCriticalSection(&guard);
  }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
};

void forget_output() {
  output.file = NO_FILE;
  output.staged = false;
  output.in_place = false;
  output.created = false;
  output.overwriting = false;
}

// Cuts the open file to 0 bytes: where it cannot be removed, no part of an
// image remains in it.
void cut_to_nothing(HANDLE handle) {
  LARGE_INTEGER start = {};
  if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(handle);
}

// Closes the output if it is still open, removes what the run made for it
// (and an older file that the commit was writing over) and forgets it.
void remove_output_file() {
  bool overwritten = output.in_place && output.overwriting;
  if (output.file != NO_FILE) {
    if (overwritten) cut_to_nothing(handle_of(output.file));
    release(output.file);
  }
  if (output.staged)
    ::DeleteFileW(output.staged_path.text);
  else if (output.in_place && (overwritten || output.created))
    ::DeleteFileW(output.path.text);
  forget_output();
}

BOOL WINAPI on_interruption(DWORD event) {
  // Ctrl-C, Ctrl-Break, and the console closing or the session ending: the
  // output in progress goes, and the run ends with status 1. The guard is
  // kept: the run's own thread must not change the output meanwhile.
  ::EnterCriticalSection(&guard);
  remove_output_file();
  (void)event;
  ::ExitProcess(1);
}

bool is_disk_file(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Characters of `path` up to and including its last backslash.
size_t directory_length(const wchar_t* path) {
  size_t length = 0;
  for (size_t i = 0; path[i] != L'\0'; ++i)
    if (path[i] == L'\\') length = i + 1;
  return length;
}

// Puts the spelling of the file's name as the folder holds it in place of
// the last component of `path`, which matches it ignoring case: the new
// file that replaces it keeps it, as on DOS and Linux.
void keep_spelling(WidePath* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(path->text, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  ::FindClose(search);
  size_t start = directory_length(path->text);
  size_t length = ::wcslen(found.cFileName);
  if (start + length >= windows::PATH_UNITS) return;
  for (size_t i = 0; i <= length; ++i) path->text[start + i] = found.cFileName[i];
}

// A new file beside output.path with a name nobody uses; false when the
// folder takes no new file.
bool create_staged() {
  static constexpr wchar_t PATTERN[] = L".tarvo-";
  constexpr size_t PATTERN_LENGTH = sizeof PATTERN / sizeof PATTERN[0] - 1;
  constexpr size_t DIGITS = 8;
  size_t kept = directory_length(output.path.text);
  if (kept + PATTERN_LENGTH + DIGITS + 1 > windows::PATH_UNITS) return false;
  wchar_t* name = output.staged_path.text;
  for (size_t i = 0; i < kept; ++i) name[i] = output.path.text[i];
  for (size_t i = 0; i < PATTERN_LENGTH; ++i) name[kept + i] = PATTERN[i];
  wchar_t* digits = name + kept + PATTERN_LENGTH;
  digits[DIGITS] = L'\0';
  DWORD seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    DWORD value = seed + static_cast<DWORD>(attempt) * 40503u;
    for (size_t i = 0; i < DIGITS; ++i) digits[i] = L"0123456789abcdef"[(value >> (4 * i)) & 15];
    Guarded held;
    HANDLE handle =
        ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    output.file = file_of(handle);
    output.staged = true;
    return true;
  }
  return false;
}

}  // namespace

FileHandle open_for_reading(const char* name) {
  // Only a disk file is an input, as on DOS, where a directory does not
  // open and a device is refused.
  WidePath path;
  if (!full_path(name, &path) || path.device) return NO_FILE;
  HANDLE handle = ::CreateFileW(path.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(NO_FILE);
  if (!is_disk_file(handle)) {
    ::CloseHandle(handle);
    return NO_FILE;
  }
  return file_of(handle);
}

size_t read_file(FileHandle file, void* buffer, size_t count) {
  HANDLE handle = handle_of(file);
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD piece = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    DWORD got = 0;
    if (!::ReadFile(handle, bytes + done, piece, &got, nullptr)) return failed(done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  HANDLE handle = handle_of(file);
  const auto* bytes = static_cast<const char*>(buffer);
  if (file == output.file && output.in_place) {
    // Gathered in order; what does not fit is not accepted.
    size_t room = sizeof gathered - gathered_size;
    size_t taken = count < room ? count : room;
    for (size_t i = 0; i < taken; ++i) gathered[gathered_size + i] = static_cast<uint8_t>(bytes[i]);
    gathered_size += taken;
    if (taken < count) failure = 0;
    return taken;
  }
  size_t done = 0;
  while (done < count) {
    DWORD piece = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    DWORD put = 0;
    if (!::WriteFile(handle, bytes + done, piece, &put, nullptr) || put == 0) return failed(done);
    done += put;
  }
  return done;
}

bool seek_file(FileHandle file, uint32_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return ::SetFilePointerEx(handle_of(file), distance, nullptr, FILE_BEGIN) != 0;
}

FileHandle create_output(const char* name) {
  forget_output();
  if (!full_path(name, &output.path)) return NO_FILE;
  const wchar_t* path = output.path.text;
  if (output.path.device) {
    // A device takes the bytes directly and is never removed.
    HANDLE handle = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failed(NO_FILE);
    output.file = file_of(handle);
    return output.file;
  }
  output.attributes = ::GetFileAttributesW(path);
  output.existed = output.attributes != INVALID_FILE_ATTRIBUTES;
  if (output.existed) {
    // A folder fails, and a file that could not be written in place is not
    // replaced either.
    if ((output.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NO_FILE;
    HANDLE probe = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return failed(NO_FILE);
    bool disk = is_disk_file(probe);
    ::CloseHandle(probe);
    if (!disk) return NO_FILE;
  }
  if (output.existed) keep_spelling(&output.path);
  if (create_staged()) return output.file;

  // No new file beside it (a folder that takes none): the file itself,
  // opened without truncation, so that an older file keeps its bytes until
  // the commit; a file that did not exist is made, if it can be.
  Guarded held;
  HANDLE handle =
      ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    output.existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(NO_FILE);
  output.file = file_of(handle);
  output.in_place = true;
  output.created = !output.existed;
  gathered_size = 0;
  return output.file;
}

namespace {

// Writes the gathered image over the file from its start, cuts it there and
// flushes it; false, with the reason kept, when any of that fails.
bool write_over_in_place(HANDLE handle) {
  {
    Guarded held;
    output.overwriting = true;
  }
  LARGE_INTEGER start = {};
  bool written = ::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != 0;
  for (size_t done = 0; written && done < gathered_size;) {
    DWORD put = 0;
    written = ::WriteFile(handle, gathered + done, static_cast<DWORD>(gathered_size - done), &put,
                          nullptr) != 0 &&
              put > 0;
    done += put;
  }
  written = written && ::SetEndOfFile(handle) != 0 && ::FlushFileBuffers(handle) != 0;
  if (!written) failure = ::GetLastError();
  return written;
}

}  // namespace

bool commit_output(FileHandle file) {
  replace_failure = 0;
  if (output.in_place && file == output.file) {
    // On failure no part of the file is left: it is cut to nothing and
    // removed where the folder allows.
    bool written = write_over_in_place(handle_of(file));
    Guarded held;
    if (!written) {
      remove_output_file();
      return false;
    }
    // The flush reported what the disk had to say: the close has nothing
    // left to add.
    release(file);
    forget_output();
    return true;
  }
  // The new bytes reach the disk before they take the name, so that not
  // even a power cut leaves a name holding a partial image.
  bool written = !output.staged || ::FlushFileBuffers(handle_of(file)) != 0;
  Guarded held;
  bool closed = release(file) && written;
  output.file = NO_FILE;
  if (closed && output.staged) {
    const wchar_t* target = output.path.text;
    const wchar_t* staged = output.staged_path.text;
    if (output.existed) {
      // ReplaceFileW keeps the old file's security and times; the
      // attributes are set again, as not every file system (nor Wine)
      // carries them over, and where ReplaceFileW fails the move replaces it.
      closed =
          ::ReplaceFileW(target, staged, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr) != 0 ||
          ::MoveFileExW(staged, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (closed) ::SetFileAttributesW(target, output.attributes);
      if (!closed) {
        replace_failure = ::GetLastError();
        // Without a backup name, ReplaceFileW can fail having removed the
        // old file already (ERROR_UNABLE_TO_MOVE_REPLACEMENT): the new
        // file is then all that is left of the output, and it stays, under
        // its staged name, rather than go too.
        if (::GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES) output.staged = false;
        ::SetLastError(replace_failure);
      }
    } else {
      closed = ::MoveFileExW(staged, target, MOVEFILE_WRITE_THROUGH) != 0;
      if (!closed) replace_failure = ::GetLastError();
    }
  }
  if (closed) {
    forget_output();
    return true;
  }
  failure = ::GetLastError();
  remove_output_file();
  return false;
}

void discard_output(FileHandle file) {
  Guarded held;
  if (file != output.file) release(file);
  remove_output_file();
}

void clean_up_on_interruption() {
  if (!guard_ready) {
    ::InitializeCriticalSection(&guard);
    guard_ready = true;
  }
  ::SetConsoleCtrlHandler(on_interruption, TRUE);
  // A critical disk error (no disk in the drive) fails the request rather
  // than asking the user in a window.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool close_file(FileHandle file) { return release(file) || failed(false); }

void forget_failure_reason() { failure = 0; }

const char* replace_failure_reason() {
  static char text[512];
  return reason_text(replace_failure, text, sizeof text) == 0 ? nullptr : text;
}

void report_file_failure(const char* format, const char* argument) {
  char reason[512];
  size_t length = reason_text(failure, reason, sizeof reason);
  report_with_reason(format, argument, length == 0 ? nullptr : reason);
}

bool is_regular_file(FileHandle file) { return is_disk_file(handle_of(file)); }

bool is_same_file(FileHandle file, const char*, const char* other_name) {
  // The volume and the file index settle it: every spelling, short name and
  // hard link of a file leads to the same pair.
  BY_HANDLE_FILE_INFORMATION open_file;
  BY_HANDLE_FILE_INFORMATION other;
  if (!::GetFileInformationByHandle(handle_of(file), &open_file)) return false;
  WidePath path;
  if (!full_path(other_name, &path) || path.device) return false;
  HANDLE handle =
      ::CreateFileW(path.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = ::GetFileInformationByHandle(handle, &other) != 0;
  ::CloseHandle(handle);
  return known && open_file.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == other.nFileIndexHigh &&
         open_file.nFileIndexLow == other.nFileIndexLow;
}

}  // namespace platform::hosted
