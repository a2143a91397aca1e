//===-- converter_fixture.cc - EXE files, scratch directories, tarvo runs -===//
#include "tests/converter/converter_fixture.h"

#include <fstream>
#include <iterator>

#include "converter/tarvo.h"

namespace converter_test {

namespace fs = std::filesystem;

// The two signature bytes, then the thirteen words in header order, each low byte first: 2 + 13 ×
// 2 = 28 bytes, with no padding (build_exe pads).
Bytes header_bytes(const HeaderFields& f) {
  Bytes bytes{f.signature[0], f.signature[1]};
  for (uint16_t word : {f.last_page_bytes, f.page_count, f.relocation_count, f.header_paragraphs,
                        f.min_allocation, f.max_allocation, f.initial_ss, f.initial_sp, f.checksum,
                        f.initial_ip, f.initial_cs, f.relocation_table_start, f.overlay_number}) {
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return bytes;
}

Bytes build_exe(HeaderFields fields, const Bytes& image) {
  size_t header_size = size_t{fields.header_paragraphs} * 16;
  size_t file_size = header_size + image.size();
  // The page fields follow the real file size. For example, a 32-byte header and 65536 image bytes
  // make 65568 bytes, so last_page_bytes is 65568 % 512 = 32 and page_count is (65568 + 511) / 512
  // = 129.
  fields.last_page_bytes = static_cast<uint16_t>(file_size % 512);
  fields.page_count = static_cast<uint16_t>((file_size + 511) / 512);
  // EXPECT rather than ASSERT, since gtest's ASSERT needs a void function. Below 28, the resize
  // that follows cuts the header short and the image starts inside it.
  EXPECT_GE(header_size, 28u) << "the image would overwrite the header";
  Bytes bytes = header_bytes(fields);
  bytes.resize(header_size, 0);
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

Bytes pattern(size_t count, uint8_t seed) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i)
    // 251 is prime: the sequence does not repeat at any power-of-two stride.
    bytes[i] = static_cast<uint8_t>((i % 251) ^ (i / 251) ^ seed);
  return bytes;
}

Bytes slice(const Bytes& bytes, size_t offset, size_t count) {
  // No bounds check: offset + count must not exceed bytes.size().
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset),
               bytes.begin() + static_cast<ptrdiff_t>(offset + count));
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

Bytes read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A missing file must not pass for an empty one.
  EXPECT_TRUE(file.is_open()) << path << " cannot be read";
  // An unopened stream yields no bytes, so the EXPECT above is what tells a missing file from an
  // empty one.
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

test_support::CapturedRun run_tarvo(std::initializer_list<std::string> arguments) {
  return run_tarvo(std::vector<std::string>(arguments));
}

test_support::CapturedRun run_tarvo(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"tarvo"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // "tarvo" goes first, so the arguments sit where argv[1] onward would.
  return test_support::run_captured(converter::run_tarvo, command);
}

std::string failure_line(const std::string& message) {
  return "tarvo: " + message + ", can't convert\n";
}

}  // namespace converter_test
