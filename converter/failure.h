//===-- failure.h - ending a failed run -----------------------------------===//
#ifndef CONVERTER_FAILURE_H
#define CONVERTER_FAILURE_H

#include "converter/conversion_job.h"

namespace converter {

/// Ends a run whose failure is reported already: closes the input, discards
/// the output in progress (what its name held stays), and ends the run with
/// status 1.
[[noreturn]] void end_failed_run(ConversionJob& job);

/// Prints "tarvo: <message>, can't convert" on standard error, then ends the
/// run as end_failed_run does.
[[noreturn]] void fail_conversion(ConversionJob& job, FailureCode code);

}  // namespace converter

#endif
