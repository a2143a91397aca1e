//===-- input.h - reading the input EXE, and closing it -------------------===//
#ifndef CONVERTER_INPUT_H
#define CONVERTER_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include "converter/conversion_job.h"

namespace converter {

/// Moves the input to `offset`; ends the run with read_error when it cannot.
void seek_input(ConversionJob& job, uint32_t offset);

/// Reads the next `count` bytes of the input into `buffer`; ends the run with
/// read_error when fewer arrive.
void read_input(ConversionJob& job, void* buffer, size_t count);

/// Closes the input, when it is open. What the close reports is of no
/// account: a file open for reading loses nothing.
void close_input(ConversionJob& job);

}  // namespace converter

#endif
