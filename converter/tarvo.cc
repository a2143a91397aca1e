//===-- tarvo.cc - one run of the EXE-to-image converter ------------------===//
#include "converter/tarvo.h"

#include "converter/command_line.h"
#include "converter/conversion_job.h"
#include "converter/exe_header.h"
#include "converter/exe_info.h"
#include "converter/failure.h"
#include "converter/image_copy.h"
#include "platform/console.h"
#include "platform/files.h"

namespace converter {
namespace {

// The run's state, outside the small DOS stack. It is zero-filled storage
// until the run sets the job up: a job with its initial values here would
// take its room in the COM file.
union JobStorage {
  constexpr JobStorage() : unused() {}
  char unused;
  ConversionJob job;
};
JobStorage storage;

}  // namespace

int run_tarvo(int argc, char* const* argv) {
  storage.job = ConversionJob{};  // the job's life begins here
  ConversionJob& job = storage.job;
  platform::clean_up_on_interruption();
  parse_command_line(job, argc, argv);
  read_exe_header(job);
  if (job.info_mode) {
    // The report is what this run is for, where a conversion's is the file:
    // a report that cannot be written out whole ends the run with status 1.
    platform::check_standard_output(true);
    show_exe_info(job);
    return 0;  // the input closes as the program ends
  }
  check_conversion(job);
  // The output's last bytes leave at its close, and only then does it take
  // its name; if either fails, it goes like any other failed output. A name
  // the system refused to hand over (Linux only) is said as such: the
  // image itself was written.
  if (!copy_image(job)) {
    if (const char* reason = platform::replace_failure_reason()) {
      platform::err("tarvo: can't replace output file %s: %s\n", job.output_name, reason);
      end_failed_run(job);
    }
    fail_conversion(job, FailureCode::write_error);
  }
  return 0;
}

}  // namespace converter
