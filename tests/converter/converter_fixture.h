//===-- converter_fixture.h - EXE files, scratch directories, tarvo runs --===//
#ifndef TESTS_CONVERTER_CONVERTER_FIXTURE_H
#define TESTS_CONVERTER_CONVERTER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/captured_run.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scratch_directory.h"

namespace converter_test {

using Bytes = std::vector<uint8_t>;

/// The fields of an EXE header; the defaults describe a program in the COM
/// model (no relocations, CS 0, IP 100h, no stack) with a 32-byte header.
struct HeaderFields {
  uint8_t signature[2] = {'M', 'Z'};
  uint16_t last_page_bytes = 0;
  uint16_t page_count = 1;
  uint16_t relocation_count = 0;
  uint16_t header_paragraphs = 2;
  uint16_t min_allocation = 0;
  uint16_t max_allocation = 0xFFFF;
  uint16_t initial_ss = 0;
  uint16_t initial_sp = 0;
  uint16_t checksum = 0;
  uint16_t initial_ip = 0x100;
  uint16_t initial_cs = 0;
  uint16_t relocation_table_start = 0x1C;
  uint16_t overlay_number = 0;
};

/// The default fields with `change` made to them.
inline HeaderFields with(void (*change)(HeaderFields&)) {
  HeaderFields fields;
  change(fields);
  return fields;
}

/// The 28 header bytes, little-endian.
Bytes header_bytes(const HeaderFields& fields);

/// A whole EXE: the header, padded with zeros to header_paragraphs * 16
/// bytes, then `image`; the page fields are set to describe exactly that.
Bytes build_exe(HeaderFields fields, const Bytes& image);

/// `count` bytes that differ from their neighbours and from any other
/// `seed`'s, so that a shifted or misplaced byte shows.
Bytes pattern(size_t count, uint8_t seed = 0);

/// `count` bytes of `bytes` from `offset` on.
Bytes slice(const Bytes& bytes, size_t offset, size_t count);

void write_bytes(const std::filesystem::path& path, const Bytes& bytes);

/// The file's bytes; a test failure when there is no such file.
Bytes read_bytes(const std::filesystem::path& path);

/// Runs tarvo in-process with these arguments after its name.
test_support::CapturedRun run_tarvo(std::initializer_list<std::string> arguments);
test_support::CapturedRun run_tarvo(const std::vector<std::string>& arguments);

/// The message fail_conversion prints for `message`.
std::string failure_line(const std::string& message);

inline const std::string BANNER = "tarvo version 1.04 - EXE to COM/BIN converter\n";
inline const std::string USAGE = "usage: tarvo [-I] [-S hhhh] infile [outfile]\n";

using fake_platform::FileOperation;
using fake_platform::FileRequestLog;
using test_support::ScratchDirectory;

}  // namespace converter_test

#endif
