//===-- names.cc - options and file names as DOS writes them --------------===//
//
// Options as slash_options.cc reads them; names as DOS writes them: the
// extension starts at the first dot, '\\' separates folders.
//===----------------------------------------------------------------------===//
#include "platform/names.h"

namespace platform {

uint32_t name_extension(const NameText& name) {
  // The first dot, wherever it stands, folder names included.
  uint32_t at = 0;
  while (at < name.length && name.text[at] != '.') ++at;
  return at;
}

const char* extension_of(const char* name) {
  for (; *name != '.'; ++name)
    if (*name == '\0') return nullptr;
  return name;
}

const char* name_base(const char* name) {
  // The base moves past each backslash, and past the first colon (a drive)
  // when nothing has moved it yet.
  const char* base = name;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c == '\\' || (*c == ':' && base == name)) base = c + 1;
  return base;
}

}  // namespace platform
