//===-- conversion_job.h - the state of one tarvo run ---------------------===//
#ifndef CONVERTER_CONVERSION_JOB_H
#define CONVERTER_CONVERSION_JOB_H

#include <stdint.h>

#include "converter/exe_header.h"
#include "platform/files.h"
#include "platform/limits.h"

namespace converter {

/// Everything one run works on; a single instance lives for the whole run.
struct ConversionJob {
  char input_name[NAME_STORAGE] = {};   // lower-case, derived
  char output_name[NAME_STORAGE] = {};  // lower-case, derived in both modes
  platform::FileHandle input_stream = platform::NO_FILE;
  platform::FileHandle output_stream = platform::NO_FILE;
  bool info_mode = false;
  // /S: the segment at which the image will be loaded, to which relocation
  // items are fixed up.
  bool has_load_segment = false;
  uint16_t load_segment = 0;
  ExeHeader header = {};
  uint32_t header_bytes = 0;
  uint32_t image_size = 0;
};

/// Why a run stops from the header read onward; the number indexes the
/// messages. Codes above bad_relocation are reported as internal_error.
/// A byte wide, for size.
enum class FailureCode : uint8_t {
  read_error = 0,
  write_error = 1,
  bad_signature = 2,
  has_relocations = 3,
  has_stack = 4,
  nonzero_cs = 5,
  bad_ip = 6,
  too_large = 7,
  internal_error = 8,
  bad_relocation = 9,
};

}  // namespace converter

#endif
