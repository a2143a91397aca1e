//===-- exe_info.cc - the header report of /I -----------------------------===//
#include "converter/exe_info.h"

#include "converter/command_line.h"
#include "platform/code_size.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/limits.h"
#include "platform/names.h"

namespace converter {
namespace {

// The marker column: "*" before an item that prevents conversion. A table
// indexed by the bool rather than a choice, for size.
constexpr const char* MARKERS[] = {" ", "*"};  // does not prevent, prevents
const char* marker(bool prevents_conversion) { return MARKERS[prevents_conversion]; }

// An item's line: the marker column, the item's name, then its value in
// hexadecimal (five columns) and in decimal. Every line of this shape shares
// the one format, the name being padded by it rather than in each text.
constexpr char ITEM[] = "%s %-28s%5lX    %7lu\n";
// The same with four hexadecimal digits and their leading zeros, for an
// offset and a bit pattern. No such item prevents conversion: the marker
// column is the format's own blank.
constexpr char ITEM_DIGITS[] = "  %-28s %04lX    %7lu\n";
// The report's other lines.
constexpr const char* TITLE = "\n%-20s          (hex)      (dec)\n";
constexpr const char* ENTRY_POINT = "%s Initial CS:IP           %04X:%04X\n";
constexpr const char* STACK = "%s Initial SS:SP           %04X:%04X    %7u (stack size)\n";
constexpr const char* LEGEND = "* = this item prevents conversion to BIN/COM\n";

// Every line of the report in the order show_exe_info prints them, each
// with its longest %s: the title's is the base name of a file that opened; an
// item's name fits its 28 columns, and so does the marker.
struct ReportLine {
  const char* format;
  size_t text_max;
};
constexpr size_t ITEM_NAME_WIDTH = 28;
constexpr ReportLine REPORT[] = {
    {TITLE, BASE_NAME_LENGTH_MAX},  {ITEM, ITEM_NAME_WIDTH},
    {ITEM, ITEM_NAME_WIDTH},        {ITEM, ITEM_NAME_WIDTH},
    {ITEM, ITEM_NAME_WIDTH},        {ITEM, ITEM_NAME_WIDTH},
    {ITEM, ITEM_NAME_WIDTH},        {ENTRY_POINT, ITEM_NAME_WIDTH},
    {STACK, ITEM_NAME_WIDTH},       {ITEM, ITEM_NAME_WIDTH},
    {ITEM_DIGITS, ITEM_NAME_WIDTH}, {ITEM_DIGITS, ITEM_NAME_WIDTH},
    {ITEM, ITEM_NAME_WIDTH},        {LEGEND, 0},
};

constexpr size_t report_length_max() {
  size_t length = 0;
  for (const ReportLine& line : REPORT)
    length += platform::formatted_length_max(line.format, line.text_max);
  return length;
}

// Standard output leaves only when the run ends, after anything on standard
// error: were the banner and the report more than its buffer holds, part of
// them would go out first.
static_assert(sizeof BANNER - 1 + report_length_max() <= STANDARD_OUTPUT_BUFFER_SIZE,
              "tarvo's standard output buffer must hold the banner and the whole report");

// An ITEM line, marked when the item prevents conversion. Each line then
// costs its arguments and a call.
SIZE_NOINLINE void show_marked_item(const char* name, uint32_t value, bool prevents_conversion) {
  platform::out(ITEM, marker(prevents_conversion), name, value, value);
}

// An ITEM line of an item that never prevents conversion: its many calls
// pass no marker.
SIZE_NOINLINE void show_item(const char* name, uint32_t value) {
  show_marked_item(name, value, false);
}

// An ITEM_DIGITS line.
SIZE_NOINLINE void show_digits(const char* name, uint32_t value) {
  platform::out(ITEM_DIGITS, name, value, value);
}

}  // namespace

void show_exe_info(const ConversionJob& job) {
  const ExeHeader& h = job.header;
  // read_exe_header took the header from the page fields' file size to get
  // image_size, modulo 2^32: adding it back gives that file size exactly,
  // even for a header that claims more than the file.
  uint32_t file_size = job.header_bytes + job.image_size;
  uint32_t minimum_load = job.image_size + uint32_t{h.min_allocation} * PARAGRAPH_SIZE;

  platform::out(TITLE, platform::name_base(job.input_name));
  show_item("EXE file size", file_size);
  show_item("EXE header size (para)", h.header_paragraphs);
  show_marked_item("Program image size (bytes)", job.image_size, job.image_size > IMAGE_SIZE_MAX);
  show_item("Minimum load size (bytes)", minimum_load);
  show_item("Min allocation (para)", h.min_allocation);
  show_item("Max allocation (para)", h.max_allocation);
  // Stricter than the conversion check: a BIN entry at 0 is marked as well.
  platform::out(ENTRY_POINT, marker(h.initial_cs != 0 || h.initial_ip != COM_ENTRY_POINT),
                unsigned{h.initial_cs}, unsigned{h.initial_ip});
  platform::out(STACK, marker(h.initial_ss != 0 || h.initial_sp != 0), unsigned{h.initial_ss},
                unsigned{h.initial_sp}, unsigned{h.initial_sp});
  show_marked_item("Relocation count", h.relocation_count, h.relocation_count != 0);
  show_digits("Relo table start", h.relocation_table_start);
  show_digits("EXE file checksum", h.checksum);
  show_item("Overlay number", h.overlay_number);
  platform::out(LEGEND);
}

}  // namespace converter
