//===-- exe_info.cc - the header report of /I -----------------------------===//
#include "converter/exe_info.h"

#include "platform/console.h"

namespace converter {
namespace {

// The marker column: "*" before an item that prevents conversion.
void mark(bool prevents_conversion) { platform::out(prevents_conversion ? "*" : " "); }

// A line that shows `value` twice, in hexadecimal and in decimal. Out of
// line, so that each line of the report costs two arguments, not three.
[[gnu::noinline]] void show_value(const char* format, uint32_t value) {
  platform::out(format, value, value);
}

}  // namespace

const char* base_name(const char* name) {
  const char* base = name;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c == '\\') base = c + 1;
  if (base != name) return base;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c == ':') return c + 1;
  return name;
}

void show_exe_info(const ConversionJob& job) {
  const ExeHeader& h = job.header;
  uint32_t file_size = exe_file_size(h);
  uint32_t minimum_load = job.image_size + uint32_t{h.min_allocation} * PARAGRAPH_SIZE;

  platform::out("\n%-20s          (hex)      (dec)\n", base_name(job.input_name));
  show_value("  EXE file size               %5lX    %7lu\n", file_size);
  show_value("  EXE header size (para)       %4X    %7u\n", unsigned{h.header_paragraphs});
  mark(job.image_size > IMAGE_SIZE_MAX);
  show_value(" Program image size (bytes)  %5lX    %7lu\n", job.image_size);
  show_value("  Minimum load size (bytes)   %5lX    %7lu\n", minimum_load);
  show_value("  Min allocation (para)        %4X    %7u\n", unsigned{h.min_allocation});
  show_value("  Max allocation (para)        %4X    %7u\n", unsigned{h.max_allocation});
  // Stricter than the conversion check: a BIN entry at 0 is marked as well.
  mark(h.initial_cs != 0 || h.initial_ip != COM_ENTRY_POINT);
  platform::out(" Initial CS:IP           %04X:%04X\n", unsigned{h.initial_cs},
                unsigned{h.initial_ip});
  mark(h.initial_ss != 0 || h.initial_sp != 0);
  platform::out(" Initial SS:SP           %04X:%04X    %7u (stack size)\n",
                unsigned{h.initial_ss}, unsigned{h.initial_sp}, unsigned{h.initial_sp});
  mark(h.relocation_count != 0);
  show_value(" Relocation count             %4X    %7u\n", unsigned{h.relocation_count});
  show_value("  Relo table start             %04X    %7u\n", unsigned{h.relocation_table_start});
  show_value("  EXE file checksum            %04X    %7u\n", unsigned{h.checksum});
  show_value("  Overlay number               %4X    %7u\n", unsigned{h.overlay_number});
  platform::out("* = this item prevents conversion to BIN/COM\n");
}

}  // namespace converter
