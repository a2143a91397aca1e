//===-- allocation_test.cc - the image copy allocates nothing -------------===//
//
// Its own program: it replaces the global allocation functions to count
// them, which must not disturb the other tests.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "converter/conversion_job.h"
#include "converter/exe_header.h"
#include "converter/image_copy.h"
#include "platform/files.h"
#include "tests/converter/converter_fixture.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

// malloc itself is counted too, except under the address sanitizer, which
// owns malloc.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}
#endif

namespace converter_test {
namespace {

class CopyAllocation : public ScratchDirectory {};

TEST_F(CopyAllocation, ACopyOfFourChunksAllocatesNothing) {
  HeaderFields fields;
  fields.initial_ip = 0;
  Bytes file = build_exe(fields, pattern(65536));
  write_bytes("prog.exe", file);

  converter::ConversionJob job;
  job.input_stream = platform::open_for_reading("prog.exe");
  job.output_stream = platform::create_for_writing("prog.bin");
  ASSERT_NE(job.input_stream, platform::NO_FILE);
  ASSERT_NE(job.output_stream, platform::NO_FILE);
  job.header_bytes = 32;
  job.image_size = 65536;

  long before = allocations.load();
  bool closed = converter::copy_image(job);
  long during = allocations.load() - before;

  EXPECT_TRUE(closed);
  EXPECT_EQ(during, 0);
  EXPECT_EQ(read_bytes("prog.bin"), pattern(65536));
}

TEST(AllocationCounter, SeesAnAllocation) {
  long before = allocations.load();
  auto* p = new int(5);
  EXPECT_GT(allocations.load(), before);
  delete p;
}

}  // namespace
}  // namespace converter_test
