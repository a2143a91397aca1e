//===-- memory_image.cc - a memory image read from a file on Windows ------===//
#include "platform/hosted/memory_image.h"

#include <windows.h>

#include "platform/limits.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

// Where the run's image is loaded: a run reads one image.
uint8_t loaded_image[MEMORY_IMAGE_LIMIT];

}  // namespace

bool load_memory_image(const char* name, RealModeMemory* memory) {
  windows::WidePath path;
  if (!windows::full_path(name, &path)) return false;
  HANDLE handle = ::CreateFileW(path.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  uint32_t size = 0;
  bool ok = true;
  while (size < MEMORY_IMAGE_LIMIT) {
    DWORD got = 0;
    if (!::ReadFile(handle, loaded_image + size, MEMORY_IMAGE_LIMIT - size, &got, nullptr)) {
      // A pipe whose writer is gone has ended, not failed.
      ok = ::GetLastError() == ERROR_BROKEN_PIPE;
      break;
    }
    if (got == 0) break;
    size += got;
  }
  // Only read: nothing to lose if closing fails.
  ::CloseHandle(handle);
  if (ok) *memory = RealModeMemory(loaded_image, size);
  return ok;
}

}  // namespace platform
