//===-- exe_header.h - the MZ header and the conversion checks ------------===//
#ifndef CONVERTER_EXE_HEADER_H
#define CONVERTER_EXE_HEADER_H

#include <stdint.h>

namespace converter {

/// Bytes of the fixed part of an EXE header.
constexpr uint32_t EXE_HEADER_SIZE = 28;

/// Bytes of a paragraph, the unit of header sizes and allocations.
constexpr uint32_t PARAGRAPH_SIZE = 16;

/// The largest load image that fits a memory image: one 64 KiB segment.
constexpr uint32_t IMAGE_SIZE_MAX = 65536;

/// The entry point of a COM file: right after the 256 bytes of the PSP.
constexpr uint16_t COM_ENTRY_POINT = 0x100;

/// The fields of the fixed 28-byte header at the start of an EXE file, in
/// the order the file holds them.
struct ExeHeader {
  uint8_t signature[2];
  uint16_t last_page_bytes;  // 0 stands for a full page
  uint16_t page_count;       // the last, partial page counted
  uint16_t relocation_count;
  uint16_t header_paragraphs;
  uint16_t min_allocation;
  uint16_t max_allocation;
  uint16_t initial_ss;
  uint16_t initial_sp;
  uint16_t checksum;
  uint16_t initial_ip;
  uint16_t initial_cs;
  uint16_t relocation_table_start;
  uint16_t overlay_number;
};

/// The header's fields from its 28 bytes, little-endian.
ExeHeader parse_exe_header(const uint8_t (&bytes)[EXE_HEADER_SIZE]);

struct ConversionJob;

/// Reads the header into the job and derives header_bytes and image_size.
/// Ends the run through fail_conversion when the header cannot be read or
/// lacks the signature.
void read_exe_header(ConversionJob& job);

/// Runs the conversion checks on the header read, ending the run through
/// fail_conversion at the first that forbids it, then prints the COM
/// warning when it applies.
void check_conversion(ConversionJob& job);

}  // namespace converter

#endif
