//===-- wide.cc - UTF-8 names to the wide names of the Windows API --------===//
#include "platform/windows/wide.h"

#include <windows.h>

namespace platform::windows {

bool to_wide(const char* utf8, wchar_t* wide, size_t units) {
  int made =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, static_cast<int>(units));
  return made > 0;
}

size_t to_utf8(const wchar_t* wide, size_t units, char* utf8, size_t size) {
  if (units == 0) return 0;
  int made = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), utf8,
                                   static_cast<int>(size), nullptr, nullptr);
  return made > 0 ? static_cast<size_t>(made) : 0;
}

namespace {

// The given name in UTF-16, and its full path before any prefix: the
// storage of one lookup at a time (the programs run one thread of their
// own).
wchar_t given[PATH_UNITS];
wchar_t plain[PATH_UNITS];

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != L'\0'; ++text, ++prefix)
    if (*text != *prefix) return false;
  return true;
}

// Whether `rest`, what follows \\.\, is a path on a disk: a drive's
// (C:\...) or a share's (UNC\server\...). Written so, a disk file is a disk
// file: replaced only when complete, and known as the input.
bool is_disk_path(const wchar_t* rest) {
  wchar_t letter = rest[0] | 0x20;
  if (letter >= L'a' && letter <= L'z' && rest[1] == L':' && rest[2] == L'\\') return true;
  return (rest[0] | 0x20) == L'u' && (rest[1] | 0x20) == L'n' && (rest[2] | 0x20) == L'c' &&
         rest[3] == L'\\';
}

}  // namespace

bool full_path(const char* name, WidePath* path) {
  if (name[0] == '\0' || !to_wide(name, given, PATH_UNITS)) return false;
  if (starts_with(given, L"\\\\?\\")) {
    // Already in the long form: taken as it is.
    size_t length = ::wcslen(given);
    for (size_t i = 0; i <= length; ++i) path->text[i] = given[i];
    path->device = false;
    return true;
  }
  DWORD length = ::GetFullPathNameW(given, PATH_UNITS, plain, nullptr);
  if (length == 0 || length >= PATH_UNITS) return false;
  const wchar_t* prefix = L"\\\\?\\";
  const wchar_t* rest = plain;
  path->device = starts_with(plain, L"\\\\.\\") && !is_disk_path(plain + 4);
  if (path->device) {
    prefix = L"";
  } else if (starts_with(plain, L"\\\\.\\")) {
    rest = plain + 4;  // \\.\C:\... as \\?\C:\...
  } else if (starts_with(plain, L"\\\\")) {
    prefix = L"\\\\?\\UNC\\";  // \\server\share\... as \\?\UNC\server\share\...
    rest = plain + 2;
  }
  size_t prefix_length = ::wcslen(prefix);
  size_t rest_length = ::wcslen(rest);
  if (prefix_length + rest_length >= PATH_UNITS) return false;
  for (size_t i = 0; i < prefix_length; ++i) path->text[i] = prefix[i];
  for (size_t i = 0; i <= rest_length; ++i) path->text[prefix_length + i] = rest[i];
  return true;
}

}  // namespace platform::windows
