//===-- failure.cc - ending a failed run ----------------------------------===//
#include "converter/failure.h"

#include "converter/input.h"
#include "platform/console.h"
#include "platform/files.h"

namespace converter {
namespace {

constexpr const char* FAILURE_MESSAGES[] = {
    "error reading EXE header",       // read_error
    "error writing output file",      // write_error
    "invalid EXE file signature",     // bad_signature
    "EXE has relocatable items",      // has_relocations
    "EXE has stack segment",          // has_stack
    "EXE has nonzero CS",             // nonzero_cs
    "IP not 0 or 100H",               // bad_ip
    "program exceeds 64K",            // too_large
    "unknown internal error",         // internal_error
    "relocation item outside image",  // bad_relocation
};
static_assert(sizeof FAILURE_MESSAGES / sizeof FAILURE_MESSAGES[0] ==
                  static_cast<unsigned>(FailureCode::bad_relocation) + 1,
              "a message for each failure code up to bad_relocation");

// The message of `code`; codes above bad_relocation get internal_error's.
const char* failure_message(FailureCode code) {
  if (code > FailureCode::bad_relocation) code = FailureCode::internal_error;
  return FAILURE_MESSAGES[static_cast<unsigned>(code)];
}

}  // namespace

void end_failed_run(ConversionJob& job) {
  // What the close reports changes nothing: the run has failed already.
  close_input(job);
  // A partial output must not pass for a converted program; whatever the
  // output's name held before the run stays.
  if (job.output_stream != platform::NO_FILE) platform::discard_output(job.output_stream);
  platform::exit_program(1);
}

void fail_conversion(ConversionJob& job, FailureCode code) {
  // A refusal follows requests that succeeded: only a request that failed
  // brings a reason.
  platform::report_file_failure("tarvo: %s, can't convert\n", failure_message(code));
  end_failed_run(job);
}

}  // namespace converter
