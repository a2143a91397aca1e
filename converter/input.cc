//===-- input.cc - reading the input EXE, and closing it ------------------===//
#include "converter/input.h"

#include "converter/failure.h"
#include "platform/code_size.h"
#include "platform/files.h"

namespace converter {

void seek_input(ConversionJob& job, uint32_t offset) {
  if (!platform::seek_file(job.input_stream, offset)) fail_conversion(job, FailureCode::read_error);
}

void read_input(ConversionJob& job, void* buffer, size_t count) {
  if (platform::read_file(job.input_stream, buffer, count) != count)
    fail_conversion(job, FailureCode::read_error);
}

// A failed run and a finished copy both close the input.
SIZE_NOINLINE void close_input(ConversionJob& job) {
  if (job.input_stream == platform::NO_FILE) return;
  // Ignored: a stream that was only read loses nothing at its close.
  (void)platform::close_file(job.input_stream);
  job.input_stream = platform::NO_FILE;
}

}  // namespace converter
