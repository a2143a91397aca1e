//===-- file_names.h - the input and output names from the typed ones -----===//
//
// Pure text work: nothing here opens, creates or looks for a file.
//===----------------------------------------------------------------------===//
#ifndef CONVERTER_FILE_NAMES_H
#define CONVERTER_FILE_NAMES_H

#include <stdint.h>

#include "converter/command_line.h"
#include "converter/conversion_job.h"
#include "platform/names.h"
#include "platform/text.h"

namespace converter {

/// The extensions a derived name gets, and their length.
constexpr const char* EXE_EXTENSION = ".exe";
constexpr const char* COM_EXTENSION = ".com";
constexpr uint32_t EXTENSION_LENGTH = 4;
static_assert(EXE_EXTENSION[EXTENSION_LENGTH] == '\0' &&
              EXE_EXTENSION[EXTENSION_LENGTH - 1] != '\0' &&
              COM_EXTENSION[EXTENSION_LENGTH] == '\0' &&
              COM_EXTENSION[EXTENSION_LENGTH - 1] != '\0');

/// A name's character as it is stored: as typed where the platform keeps
/// the case of names, else in lower case.
inline char stored_name_char(char c) {
  return platform::NAME_RULES.keeps_case ? c : platform::to_lower(c);
}

/// A derived name before it is stored: the typed text, as stored_name_char
/// gives it, followed by `extension` (possibly empty).
struct DerivedName {
  NameText stem;
  const char* extension;
};

/// The input name: the typed one, with ".exe" added when it has no
/// extension (platform/names.h).
DerivedName derive_input_name(const CommandLine& line);

/// The output name: the typed one, or else the input's, with ".com" added
/// when it has no extension and put in place of its extension when that is
/// ".exe" in any case (in the case of each letter where the platform keeps
/// the case of names). A name of a folder is taken as it is, for the
/// open to refuse.
DerivedName derive_output_name(const CommandLine& line);

/// Characters of the name once derived.
uint32_t derived_length(const DerivedName& name);

/// Derives both names into the job, the input first. Gives false when one
/// does not fit its storage, with `*too_long` set to it; nothing is stored
/// for that name or past it.
bool derive_names(const CommandLine& line, ConversionJob& job, DerivedName* too_long);

}  // namespace converter

#endif
