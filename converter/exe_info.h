//===-- exe_info.h - the header report of /I ------------------------------===//
#ifndef CONVERTER_EXE_INFO_H
#define CONVERTER_EXE_INFO_H

#include "converter/conversion_job.h"

namespace converter {

/// Prints the header's fields and sizes on standard output, marking with "*"
/// the items that prevent conversion.
void show_exe_info(const ConversionJob& job);

}  // namespace converter

#endif
