//===-- allocation_test.cc - the image copy allocates nothing -------------===//
//
// Its own program: the allocation counter replaces the global allocation
// functions, which must not disturb the other tests.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include "converter/conversion_job.h"
#include "converter/exe_header.h"
#include "converter/image_copy.h"
#include "platform/files.h"
#include "tests/converter/converter_fixture.h"
#include "tests/support/allocation_counter.h"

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
  job.output_stream = platform::create_output("prog.bin");
  ASSERT_NE(job.input_stream, platform::NO_FILE);
  ASSERT_NE(job.output_stream, platform::NO_FILE);
  job.header_bytes = 32;
  job.image_size = 65536;

  long before = test_support::allocations_so_far();
  bool closed = converter::copy_image(job);
  long during = test_support::allocations_so_far() - before;

  EXPECT_TRUE(closed);
  EXPECT_EQ(during, 0);
  EXPECT_EQ(read_bytes("prog.bin"), pattern(65536));
}

}  // namespace
}  // namespace converter_test
