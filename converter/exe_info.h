//===-- exe_info.h - the header report of /I ------------------------------===//
#ifndef CONVERTER_EXE_INFO_H
#define CONVERTER_EXE_INFO_H

#include "converter/conversion_job.h"

namespace converter {

/// The part of a name after its last backslash; without one, after its first
/// colon; without either, the whole name.
const char* base_name(const char* name);

/// Prints the header's fields and sizes on standard output, marking with "*"
/// the items that prevent conversion.
void show_exe_info(const ConversionJob& job);

}  // namespace converter

#endif
