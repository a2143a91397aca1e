//===-- runtime.cc - what GCC's freestanding code still calls -------------===//
//
// Even with -ffreestanding GCC emits calls to the four memory functions, and
// C++ asks for a few hooks that a program ended by int 21h 4Ch never uses.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "platform/dos/int21.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  while (count-- > 0) *to++ = *from++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  if (to <= from) {
    while (count-- > 0) *to++ = *from++;
  } else {
    // Overlap with the destination above: copy from the end down.
    while (count-- > 0) to[count] = from[count];
  }
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  while (count-- > 0) *to++ = static_cast<unsigned char>(value);
  return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Destructors of static objects are registered here and never run: the
// program ends through int 21h 4Ch, not by returning to a C library.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

// A pure virtual call is a bug; end the program with status 255.
void __cxa_pure_virtual() { platform::dos::end(255); }

}  // extern "C"

// Virtual destructors refer to this; nothing is ever allocated.
void operator delete(void*, size_t) {}
void operator delete(void*) {}
