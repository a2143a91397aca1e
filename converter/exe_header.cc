//===-- exe_header.cc - the MZ header and the conversion checks -----------===//
#include "converter/exe_header.h"

#include "converter/conversion_job.h"
#include "converter/failure.h"
#include "converter/file_names.h"
#include "converter/input.h"
#include "platform/code_size.h"
#include "platform/console.h"
#include "platform/names.h"
#include "platform/text.h"

namespace converter {
namespace {

constexpr uint32_t PAGE_SIZE = 512;
uint16_t little_endian_word(const uint8_t (&bytes)[EXE_HEADER_SIZE], uint32_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// True when the output name's extension (platform/names.h) is ".com"; in
// any case where the platform keeps the case of names.
bool names_com_file(const char* name) {
  const char* extension = platform::extension_of(name);
  if (extension == nullptr) return false;
  for (uint32_t i = 0; i <= EXTENSION_LENGTH; ++i) {  // the terminator too
    char c = extension[i];
    if (platform::NAME_RULES.keeps_case) c = platform::to_lower(c);
    if (c != COM_EXTENSION[i]) return false;
  }
  return true;
}

// The first reason the header forbids a memory image, in the order the
// reasons are reported; false when there is none.
bool find_refusal(const ConversionJob& job, FailureCode* reason) {
  const ExeHeader& header = job.header;
  // Relocation items can be fixed up only for a known load segment, and
  // only in a BIN image: DOS loads a COM file wherever it likes.
  if (header.relocation_count != 0 && (!job.has_load_segment || header.initial_ip != 0))
    *reason = FailureCode::has_relocations;
  else if (header.initial_ss != 0 || header.initial_sp != 0)
    *reason = FailureCode::has_stack;
  else if (header.initial_cs != 0)
    *reason = FailureCode::nonzero_cs;
  else if (header.initial_ip != 0 && header.initial_ip != COM_ENTRY_POINT)
    *reason = FailureCode::bad_ip;
  else if (job.image_size > IMAGE_SIZE_MAX)
    *reason = FailureCode::too_large;
  else
    return false;
  return true;
}

}  // namespace

SIZE_NOINLINE ExeHeader parse_exe_header(const uint8_t (&bytes)[EXE_HEADER_SIZE]) {
  ExeHeader header;
  header.signature[0] = bytes[0];
  header.signature[1] = bytes[1];
  header.last_page_bytes = little_endian_word(bytes, 2);
  header.page_count = little_endian_word(bytes, 4);
  header.relocation_count = little_endian_word(bytes, 6);
  header.header_paragraphs = little_endian_word(bytes, 8);
  header.min_allocation = little_endian_word(bytes, 10);
  header.max_allocation = little_endian_word(bytes, 12);
  header.initial_ss = little_endian_word(bytes, 14);
  header.initial_sp = little_endian_word(bytes, 16);
  header.checksum = little_endian_word(bytes, 18);
  header.initial_ip = little_endian_word(bytes, 20);
  header.initial_cs = little_endian_word(bytes, 22);
  header.relocation_table_start = little_endian_word(bytes, 24);
  header.overlay_number = little_endian_word(bytes, 26);
  return header;
}

namespace {

// True when the header opens with "MZ".
bool has_exe_signature(const ExeHeader& header) {
  return header.signature[0] == 'M' && header.signature[1] == 'Z';
}

// header_paragraphs * 16.
uint32_t header_size_in_bytes(const ExeHeader& header) {
  return uint32_t{header.header_paragraphs} * PARAGRAPH_SIZE;
}

// The file's size as the page fields give it, modulo 2^32.
uint32_t exe_file_size(const ExeHeader& header) {
  uint32_t last_page = header.last_page_bytes == 0 ? PAGE_SIZE : header.last_page_bytes;
  // The pages before the last, counted in 16 bits: 0 pages wraps to 65535.
  uint16_t full_pages = static_cast<uint16_t>(header.page_count - 1);
  return last_page + uint32_t{full_pages} * PAGE_SIZE;
}

}  // namespace

void read_exe_header(ConversionJob& job) {
  uint8_t bytes[EXE_HEADER_SIZE];
  read_input(job, bytes, sizeof bytes);
  job.header = parse_exe_header(bytes);
  if (!has_exe_signature(job.header)) fail_conversion(job, FailureCode::bad_signature);

  job.header_bytes = header_size_in_bytes(job.header);
  // Wraps modulo 2^32 when the header is larger than the file.
  job.image_size = exe_file_size(job.header) - job.header_bytes;
}

void check_conversion(ConversionJob& job) {
  FailureCode reason;
  if (find_refusal(job, &reason)) fail_conversion(job, reason);

  // The entry point first: only when it is not 100h does the name matter.
  if (job.header.initial_ip != COM_ENTRY_POINT && names_com_file(job.output_name))
    platform::err("tarvo warning: COM file, initial IP not 100H\n");
}

}  // namespace converter
