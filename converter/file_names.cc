//===-- file_names.cc - the input and output names from the typed ones ----===//
#include "converter/file_names.h"

#include "platform/names.h"
#include "platform/text.h"

namespace converter {
namespace {

using platform::to_lower;

// True when the text from `at` to the end is ".exe" in any case.
bool is_exe_extension(const NameText& name, uint32_t at) {
  if (name.length - at != EXTENSION_LENGTH) return false;
  for (uint32_t i = 0; i < EXTENSION_LENGTH; ++i)
    if (to_lower(name.text[at + i]) != EXE_EXTENSION[i]) return false;
  return true;
}

// ".com" with each letter in the case of the one it replaces in the typed
// ".exe": .EXE gives .COM. One at a time: it is stored before the next.
const char* com_extension_like(const char* typed) {
  static char extension[EXTENSION_LENGTH + 1];
  for (uint32_t i = 0; i < EXTENSION_LENGTH; ++i) {
    char c = COM_EXTENSION[i];
    extension[i] = platform::to_lower(typed[i]) != typed[i] ? platform::to_upper(c) : c;
  }
  return extension;
}

// Stores the derived name as the platform keeps names; stores nothing when
// it does not fit.
bool store_name(const DerivedName& name, char (&storage)[NAME_STORAGE]) {
  if (derived_length(name) > NAME_LENGTH_MAX) return false;
  char* at = storage;
  for (uint32_t i = 0; i < name.stem.length; ++i) *at++ = stored_name_char(name.stem.text[i]);
  for (const char* c = name.extension;; ++c) {
    *at++ = *c;
    if (*c == '\0') return true;  // its terminator stored too
  }
}

}  // namespace

DerivedName derive_input_name(const CommandLine& line) {
  NameText typed = line.names[0];
  bool has_extension = platform::name_extension(typed) < typed.length;
  return DerivedName{typed, has_extension ? "" : EXE_EXTENSION};
}

DerivedName derive_output_name(const CommandLine& line) {
  // The input's name stands in for a missing output name. Its own ".exe",
  // when derived, would be replaced by ".com" again, so the typed text
  // serves as well.
  NameText typed = line.names[line.name_count > 1 ? 1 : 0];
  uint32_t dot = platform::name_extension(typed);
  if (dot == typed.length) return DerivedName{typed, COM_EXTENSION};
  if (is_exe_extension(typed, dot)) {
    const char* com =
        platform::NAME_RULES.keeps_case ? com_extension_like(typed.text + dot) : COM_EXTENSION;
    return DerivedName{NameText{typed.text, dot}, com};
  }
  return DerivedName{typed, ""};
}

uint32_t derived_length(const DerivedName& name) {
  return name.stem.length + static_cast<uint32_t>(platform::text_length(name.extension));
}

bool derive_names(const CommandLine& line, ConversionJob& job, DerivedName* too_long) {
  DerivedName input = derive_input_name(line);
  if (!store_name(input, job.input_name)) {
    *too_long = input;
    return false;
  }
  DerivedName output = derive_output_name(line);
  if (!store_name(output, job.output_name)) {
    *too_long = output;
    return false;
  }
  return true;
}

}  // namespace converter
