//===-- failure.h - ending a failed run, and the input reads that fail ----===//
#ifndef CONVERTER_FAILURE_H
#define CONVERTER_FAILURE_H

#include <stddef.h>
#include <stdint.h>

#include "converter/conversion_job.h"

namespace converter {

/// Closes the input, when it is open. What the close reports is of no
/// account: a file open for reading loses nothing.
void close_input(ConversionJob& job);

/// Ends a run whose failure is reported already: closes the input, discards
/// the output in progress (what its name held stays), and ends the run with
/// status 1.
[[noreturn]] void end_failed_run(ConversionJob& job);

/// Prints "tarvo: <message>, can't convert" on standard error, then ends the
/// run as end_failed_run does.
[[noreturn]] void fail_conversion(ConversionJob& job, FailureCode code);

/// Moves the input to `offset`; ends the run with read_error when it cannot.
void seek_input(ConversionJob& job, uint32_t offset);

/// Reads the next `count` bytes of the input into `buffer`; ends the run with
/// read_error when fewer arrive.
void read_input(ConversionJob& job, void* buffer, size_t count);

}  // namespace converter

#endif
