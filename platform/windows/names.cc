//===-- names.cc - options and file names as Windows writes them ----------===//
//
// Options as on DOS (slash_options.cc): a slash starts an option anywhere
// in an argument (/I, /info, /S[:]hhhh, prog/i), so C:/dos/prog.exe is no
// name. Names as on Linux apart from the separators (component_names.h):
// '\' separates folders and a drive's colon ends one, the extension follows
// the last dot of the last component, and the spelling is kept.
//===----------------------------------------------------------------------===//
#include "platform/names.h"

#include "platform/component_names.h"

namespace platform {
namespace {

// A drive's colon ends a folder's name as a backslash does.
bool is_separator(char c) { return c == '\\' || c == ':'; }

}  // namespace

uint32_t name_extension(const NameText& text) {
  return component_names::extension_at<is_separator>(text, '\\');
}

const char* extension_of(const char* name) { return component_names::extension_of(name); }

const char* name_base(const char* name) { return component_names::base_of<is_separator>(name); }

}  // namespace platform
