//===-- system.cc - standard streams and process end on Windows -----------===//
//
// The programs' text is UTF-8 with "\n" line ends. A console gets it as
// UTF-16 through WriteConsoleW, whatever its code page; a file or a pipe
// gets the UTF-8 bytes. Either way a line ends in CR LF, as Windows text
// does.
//===----------------------------------------------------------------------===//
#include "platform/system.h"

#include <stdlib.h>
#include <windows.h>

#include "platform/console.h"

namespace platform {
namespace {

constexpr size_t PIECE = 512;

// The program's name in the message of a lost standard output.
const char* program_name = "";

// See check_standard_output.
bool output_checked = false;

// The bytes of a UTF-8 sequence that a write cut off, per stream: they go
// with the next write to the console.
struct PendingBytes {
  char bytes[4];
  size_t count;
};
PendingBytes pending[2];

// Bytes from `text` that end at a character's end: all of them, less an
// incomplete sequence at the end.
size_t complete_length(const char* text, size_t count) {
  size_t back = 0;
  while (back < 3 && back < count &&
         (static_cast<unsigned char>(text[count - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back == count) return count;
  auto lead = static_cast<unsigned char>(text[count - 1 - back]);
  size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return needed > back + 1 ? count - back - 1 : count;
}

// Writes `count` bytes on: false when the system took them short.
bool write_bytes(HANDLE handle, const char* bytes, size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0)
      return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// False when the console took the text short.
bool write_console(HANDLE console, PendingBytes& carried, const char* bytes, size_t count) {
  char text[PIECE + 4];
  wchar_t wide[2 * (PIECE + 4)];
  while (count > 0 || carried.count > 0) {
    size_t taken = count < PIECE ? count : PIECE;
    size_t length = carried.count;
    for (size_t i = 0; i < carried.count; ++i) text[i] = carried.bytes[i];
    for (size_t i = 0; i < taken; ++i) text[length++] = bytes[i];
    bytes += taken;
    count -= taken;
    size_t complete = complete_length(text, length);
    carried.count = length - complete;
    for (size_t i = 0; i < carried.count; ++i) carried.bytes[i] = text[complete + i];
    // Each "\n" as CR LF.
    size_t units = 0;
    size_t start = 0;
    for (size_t i = 0; i <= complete; ++i) {
      if (i < complete && text[i] != '\n') continue;
      if (i > start)
        units += static_cast<size_t>(
            ::MultiByteToWideChar(CP_UTF8, 0, text + start, static_cast<int>(i - start),
                                  wide + units, static_cast<int>(2 * PIECE + 8 - units)));
      if (i < complete) {
        wide[units++] = L'\r';
        wide[units++] = L'\n';
      }
      start = i + 1;
    }
    DWORD written = 0;
    if (units > 0 && !::WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr))
      return false;
    if (count == 0) return true;  // what is carried waits for the next write
  }
  return true;
}

// False when the file or pipe took the bytes short.
bool write_redirected(HANDLE handle, const char* bytes, size_t count) {
  // UTF-8, each "\n" as CR LF.
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != '\n') continue;
    if (!write_bytes(handle, bytes + start, i - start) || !write_bytes(handle, "\r\n", 2))
      return false;
    start = i + 1;
  }
  return write_bytes(handle, bytes + start, count - start);
}

// Ends the run whose report could not be written out, saying so unless the
// reader has gone (a pipe closed at its other end).
[[noreturn]] void end_with_lost_output() {
  DWORD error = ::GetLastError();
  if (error != ERROR_NO_DATA && error != ERROR_BROKEN_PIPE)
    err("%s: can't write standard output\n", program_name);
  end_process(1);
}

}  // namespace

void start_program(const char* name) { program_name = name; }

void check_standard_output(bool checked) { output_checked = checked; }

void write_stream(Stream stream, const char* bytes, size_t count) {
  HANDLE handle = ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  bool written = false;
  DWORD mode;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    written = ::GetConsoleMode(handle, &mode)
                  ? write_console(handle, pending[stream == Stream::output ? 0 : 1], bytes, count)
                  : write_redirected(handle, bytes, count);
  }
  // An unchecked stream's failure is not reported.
  if (!written && stream == Stream::output && output_checked) end_with_lost_output();
}

void end_process(int status) { ::exit(status & 0xFF); }

}  // namespace platform
