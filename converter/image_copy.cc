//===-- image_copy.cc - the load image into a COM or BIN file -------------===//
#include "converter/image_copy.h"

#include "converter/failure.h"
#include "platform/files.h"

namespace converter {
namespace {

// The run's one working buffer: static, so that the copy allocates nothing
// and the DOS stack stays small.
uint8_t transfer_buffer[TRANSFER_BUFFER_SIZE];

}  // namespace

bool copy_image(ConversionJob& job) {
  uint16_t entry = job.header.initial_ip;
  if (!platform::seek_file(job.input_stream, job.header_bytes + entry))
    fail_conversion(job, FailureCode::read_error);

  // An image smaller than its entry point wraps this to nearly 2^32; the
  // copy then runs until the input falls short.
  uint32_t remaining = job.image_size - entry;
  while (remaining != 0) {
    uint32_t chunk = remaining < TRANSFER_BUFFER_SIZE ? remaining : TRANSFER_BUFFER_SIZE;
    // A chunk counts only whole: a partial one is never written.
    if (platform::read_file(job.input_stream, transfer_buffer, chunk) != chunk)
      fail_conversion(job, FailureCode::read_error);
    if (platform::write_file(job.output_stream, transfer_buffer, chunk) != chunk)
      fail_conversion(job, FailureCode::write_error);
    remaining -= chunk;
  }

  close_input(job);
  bool committed = platform::commit_output(job.output_stream);
  job.output_stream = platform::NO_FILE;
  return committed;
}

}  // namespace converter
