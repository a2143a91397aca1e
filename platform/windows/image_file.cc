//===-- image_file.cc - a memory image's file, by positioned reads --------===//
#include <windows.h>

#include "platform/hosted/memory_image.h"
#include "platform/windows/wide.h"

namespace platform::hosted {
namespace {

// A pipe, read as it comes.
int64_t read_pipe(void* stream, void* buffer, size_t count) {
  DWORD got = 0;
  DWORD piece = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  if (::ReadFile(stream, buffer, piece, &got, nullptr)) return got;
  // A pipe whose writer is gone has ended, not failed.
  return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

size_t read_file_at(const ImageSource& source, uint64_t offset, void* buffer, size_t count) {
  HANDLE handle = source.context;
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    DWORD piece = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    if (!::ReadFile(handle, static_cast<uint8_t*>(buffer) + done, piece, &got, &at) || got == 0)
      break;
    done += got;
  }
  return done;
}

}  // namespace

bool open_image_file(const char* name, ImageSource* source) {
  windows::WidePath path;
  if (!windows::full_path(name, &path)) return false;
  // Open for the whole run; others may still rename or delete it, as on
  // Linux.
  HANDLE handle =
      ::CreateFileW(path.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &size)) {
    // Open for the whole run: its pages are read as the run needs them.
    *source = {handle, read_file_at, static_cast<uint64_t>(size.QuadPart)};
    return true;
  }
  bool ok = take_stream(read_pipe, handle, source);
  ::CloseHandle(handle);  // only read: nothing to lose if closing fails
  return ok;
}

}  // namespace platform::hosted
