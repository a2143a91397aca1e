//===-- image_file.cc - a memory image's file, by positioned reads --------===//
#include <windows.h>

#include "platform/hosted/memory_image.h"
#include "platform/windows/wide.h"

namespace platform::hosted {
namespace {

// A file that is not a disk file (a pipe) is read once, as it comes, up to
// all that real-mode addresses reach.
uint8_t streamed_image[MEMORY_IMAGE_LIMIT];
uint32_t streamed_size;

size_t read_streamed(const ImageSource&, uint64_t offset, void* buffer, size_t count) {
  if (offset >= streamed_size) return 0;
  if (count > streamed_size - offset) count = static_cast<size_t>(streamed_size - offset);
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) bytes[i] = streamed_image[offset + i];
  return count;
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
  uint32_t kept = 0;
  bool ok = true;
  while (kept < MEMORY_IMAGE_LIMIT) {
    DWORD got = 0;
    if (!::ReadFile(handle, streamed_image + kept, MEMORY_IMAGE_LIMIT - kept, &got, nullptr)) {
      // A pipe whose writer is gone has ended, not failed.
      ok = ::GetLastError() == ERROR_BROKEN_PIPE;
      break;
    }
    if (got == 0) break;
    kept += got;
  }
  ::CloseHandle(handle);  // only read: nothing to lose if closing fails
  streamed_size = kept;
  if (ok) *source = {nullptr, read_streamed, kept};
  return ok;
}

}  // namespace platform::hosted
