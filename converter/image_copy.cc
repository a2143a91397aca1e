//===-- image_copy.cc - the load image into a COM or BIN file -------------===//
#include "converter/image_copy.h"

#include "converter/failure.h"
#include "converter/input.h"
#include "converter/relocation.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/memory.h"

namespace converter {
namespace {

// The run's one working buffer: static, so that the copy allocates nothing
// and the DOS stack stays small.
uint8_t transfer_buffer[TRANSFER_BUFFER_SIZE];

// What the fix-ups keep between chunks: static as well, for size, as the
// copy and the fix-ups use it often (a local works the same).
// prepare_fix_ups sets it up afresh for each copy.
FixUps fix_ups;

}  // namespace

bool copy_image(ConversionJob& job) {
  // The table is examined whole before the first byte of the image is read.
  bool fixing_up = fixes_up_relocations(job);
  if (fixing_up) {
    platform::SpareMemory memory = platform::spare_memory();
    prepare_fix_ups(job, memory.bytes, memory.size, TRANSFER_BUFFER_SIZE, fix_ups);
  }

  uint16_t entry = job.header.initial_ip;
  uint32_t remaining = job.image_size - entry;
  // An image that ends before its entry point has nothing to copy from
  // there: its file cannot be what its header says, refused before the
  // image is read or written. The count has then wrapped to nearly 4 GiB;
  // an image that passed the checks holds at most 64 KiB, so the top bit
  // tells (in fewer bytes of DOS code than comparing the two sizes).
  if (static_cast<int32_t>(remaining) < 0) fail_conversion(job, FailureCode::read_error);
  seek_input(job, job.header_bytes + entry);

  uint32_t copied = 0;
  while (remaining != 0) {
    uint32_t chunk = remaining < TRANSFER_BUFFER_SIZE ? remaining : TRANSFER_BUFFER_SIZE;
    // The fix-ups of the chunk before read the table: back to this one.
    // With relocation items the entry point is 0.
    if (fixing_up && copied != 0) seek_input(job, job.header_bytes + copied);
    // A chunk counts only whole: a partial one is never written.
    read_input(job, transfer_buffer, chunk);
    if (fixing_up) fix_up_chunk(job, fix_ups, copied, transfer_buffer, chunk);
    if (platform::write_file(job.output_stream, transfer_buffer, chunk) != chunk)
      fail_conversion(job, FailureCode::write_error);
    remaining -= chunk;
    copied += chunk;
  }

  close_input(job);
  // The output passes to commit_output, which closes it whatever it
  // reports: the job holds it no longer.
  platform::FileHandle output = job.output_stream;
  job.output_stream = platform::NO_FILE;
  return platform::commit_output(output);
}

}  // namespace converter
