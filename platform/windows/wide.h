//===-- wide.h - UTF-8 names to the wide names of the Windows API ---------===//
//
// The programs pass names as UTF-8 (startup.cc makes the arguments so);
// the Windows API takes UTF-16. Every file is reached through its full path
// with the \\?\ prefix, so that no 260-character limit applies; a device
// (NUL, CON, COM1) keeps the \\.\NAME form Windows gives it.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_WINDOWS_WIDE_H
#define PLATFORM_WINDOWS_WIDE_H

#include <stddef.h>
#include <wchar.h>

namespace platform::windows {

/// The longest path the \\?\ form takes, in UTF-16 units, with its NUL.
constexpr size_t PATH_UNITS = 32768;

/// A full path in UTF-16.
struct WidePath {
  wchar_t text[PATH_UNITS];
  bool device;  // \\.\NAME: no disk file
};

/// `utf8` (NUL-terminated) in UTF-16 in `wide`, which holds `units`; false
/// when it is no UTF-8 or does not fit.
[[nodiscard]] bool to_wide(const char* utf8, wchar_t* wide, size_t units);

/// The full path of `name` in `path`: \\?\C:\..., \\?\UNC\server\share\...,
/// or \\.\NAME for a device; false when it cannot be made.
[[nodiscard]] bool full_path(const char* name, WidePath* path);

/// `wide` (NUL-terminated) in UTF-8 in `utf8`, which holds `size` bytes;
/// the bytes written without the NUL, or 0 when it does not fit.
size_t to_utf8(const wchar_t* wide, size_t units, char* utf8, size_t size);

}  // namespace platform::windows

#endif
