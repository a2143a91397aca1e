//===-- relocation_test.cc - /S fix-ups: chunked passes, table checks -----===//
#include "converter/relocation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/failure.h"
#include "converter/image_copy.h"
#include "platform/files.h"
#include "tests/converter/converter_fixture.h"

namespace converter_test {
namespace {

// A relocation item as the table holds it.
struct Item {
  uint16_t offset;
  uint16_t segment;
};

uint32_t target(Item item) { return uint32_t{item.segment} * 16 + item.offset; }

// What the items mean: each adds the segment to its word of the whole image,
// one after the other, modulo 65536.
Bytes fixed_up(Bytes image, const std::vector<Item>& items, uint16_t segment) {
  for (Item item : items) {
    uint32_t at = target(item);
    auto word = static_cast<uint16_t>(image.at(at) | image.at(at + 1) << 8);
    word = static_cast<uint16_t>(word + segment);
    image[at] = static_cast<uint8_t>(word);
    image[at + 1] = static_cast<uint8_t>(word >> 8);
  }
  return image;
}

Bytes table_bytes(const std::vector<Item>& items) {
  Bytes bytes;
  for (Item item : items)
    for (uint16_t word : {item.offset, item.segment}) {
      bytes.push_back(static_cast<uint8_t>(word));
      bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
  return bytes;
}

// A BIN-ready EXE (IP 0) whose relocation table follows the 28 header bytes
// inside the header's paragraphs.
Bytes relocatable_exe(const Bytes& image, const std::vector<Item>& items, uint16_t initial_ip = 0) {
  HeaderFields fields;
  fields.initial_ip = initial_ip;
  fields.relocation_count = static_cast<uint16_t>(items.size());
  fields.relocation_table_start = 28;
  fields.header_paragraphs = static_cast<uint16_t>((28 + 4 * items.size() + 15) / 16);
  Bytes file = build_exe(fields, image);
  Bytes table = table_bytes(items);
  std::copy(table.begin(), table.end(), file.begin() + 28);
  return file;
}

// --- the chunked passes against the whole-image meaning ---------------------

// Runs prepare_fix_ups and fix_up_chunk directly on a table in a file, with
// chunks of `chunk_size` bytes; gives the image as the chunks leave it.
Bytes chunked(const Bytes& image, const std::vector<Item>& items, uint16_t segment,
              uint32_t chunk_size, size_t memory_size = 4096) {
  Bytes file(10, 0xEE);  // the table need not start the file
  Bytes table = table_bytes(items);
  file.insert(file.end(), table.begin(), table.end());
  write_bytes("table.bin", file);

  Bytes result = image;
  test_support::CapturedRun run = test_support::run_captured([&] {
    converter::ConversionJob job;
    job.input_stream = platform::open_for_reading("table.bin");
    job.header.relocation_table_start = 10;
    job.header.relocation_count = static_cast<uint16_t>(items.size());
    job.image_size = static_cast<uint32_t>(image.size());
    job.has_load_segment = true;
    job.load_segment = segment;
    Bytes memory(memory_size);
    converter::FixUps fix_ups;
    converter::prepare_fix_ups(job, memory.data(), memory.size(), chunk_size, fix_ups);
    for (uint32_t start = 0; start < result.size(); start += chunk_size) {
      auto length = static_cast<uint32_t>(std::min<size_t>(chunk_size, result.size() - start));
      converter::fix_up_chunk(job, fix_ups, start, result.data() + start, length);
    }
    (void)platform::close_file(job.input_stream);
    return 0;
  });
  EXPECT_EQ(run.status, 0) << run.error;
  return result;
}

class ChunkedFixUps : public ScratchDirectory {};

// Words split by a chunk's end, carries that run through several bytes and
// overlapping words whose order matters, on chunks as small as one byte.
TEST_F(ChunkedFixUps, GiveWhatTheItemsGiveOnTheWholeImage) {
  std::mt19937 random(12345);
  for (uint32_t chunk_size : {1u, 2u, 3u, 5u, 16u}) {
    for (uint16_t segment :
         std::initializer_list<uint16_t>{0x0101, 0x01FF, 0xFFFF, 0x8080, 0xF000}) {
      for (int round = 0; round < 8; ++round) {
        // A few neighbouring words, hit again and again in a random order.
        const size_t image_size = 24;
        Bytes image(image_size);
        for (uint8_t& byte : image)
          byte = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
        std::vector<Item> items;
        size_t count = 1 + random() % 60;
        for (size_t i = 0; i < count; ++i) {
          auto at = static_cast<uint16_t>(random() % (image_size - 1));
          // The same word in either spelling: offset alone, or a paragraph too.
          items.push_back(at >= 16 && random() % 2 ? Item{static_cast<uint16_t>(at - 16), 1}
                                                   : Item{at, 0});
        }
        SCOPED_TRACE("chunk " + std::to_string(chunk_size) + ", segment " +
                     std::to_string(segment) + ", round " + std::to_string(round));
        ASSERT_EQ(chunked(image, items, segment, chunk_size), fixed_up(image, items, segment));
      }
    }
  }
}

TEST_F(ChunkedFixUps, TableReadInPiecesOfOneItem) {
  Bytes image = pattern(40);
  std::vector<Item> items{{3, 0}, {0, 2}, {38, 0}, {7, 0}, {8, 0}, {7, 0}};
  // Two words split by a chunk's end: one byte of carries, then one item.
  EXPECT_EQ(chunked(image, items, 0x1234, 8, 5), fixed_up(image, items, 0x1234));
}

// Memory for one item and the carries is all it takes; less is refused
// before any byte of the image is touched.
TEST_F(ChunkedFixUps, MemoryThatCannotHoldOneItemAndTheCarriesIsRefused) {
  Bytes image(32, 0xFF);
  std::vector<Item> split{{7, 0}, {15, 0}};  // two words split by 8-byte chunks
  write_bytes("table.bin", table_bytes(split));
  for (size_t memory_size : {size_t{3}, size_t{4}}) {
    // The run leaves by the exit hook, past every destructor inside it: the
    // memory is owned out here.
    Bytes memory(memory_size);
    test_support::CapturedRun run = test_support::run_captured([&] {
      converter::ConversionJob job;
      job.input_stream = platform::open_for_reading("table.bin");
      job.header.relocation_count = 2;
      job.image_size = 32;
      job.has_load_segment = true;
      job.load_segment = 1;
      converter::FixUps fix_ups;
      converter::prepare_fix_ups(job, memory.data(), memory.size(), 8, fix_ups);
      return 0;
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, failure_line("unknown internal error"));
  }
  EXPECT_EQ(chunked(image, split, 1, 8, 5), fixed_up(image, split, 1));
}

// --- whole runs -------------------------------------------------------------

class Relocation : public ScratchDirectory {};

TEST_F(Relocation, FixesUpEachItemsWordInTableOrder) {
  Bytes image_64k = pattern(65536, 0x33);
  // FF FF 00 at 16383 to 16385: the example whose result depends on order.
  Bytes straddle = pattern(20000, 0x44);
  straddle[16383] = 0xFF;
  straddle[16384] = 0xFF;
  straddle[16385] = 0x00;
  std::vector<Item> many;
  for (uint32_t i = 0; i < 65535; ++i)
    many.push_back(Item{static_cast<uint16_t>((i * 7919u) % 65535u), 0});
  struct {
    const char* name;
    Bytes image;
    std::vector<Item> items;
    std::string segment;  // as typed after /S
    uint16_t value;
  } cases[] = {
      {"word at offset 0", pattern(100), {{0, 0}}, ":1234", 0x1234},
      {"last word of the image", pattern(100), {{98, 0}}, "f000", 0xF000},
      {"last word of a 64K image, by segment and offset",
       image_64k,
       {{0xE, 0xFFF}},
       ":FFFF",
       0xFFFF},
      {"word across the first chunk's end", straddle, {{16383, 0}}, ":0101", 0x0101},
      {"words across every chunk's end",
       image_64k,
       {{0xFFFE, 0}, {0x7FFF, 0}, {0xBFFF, 0}, {0x3FFF, 0}, {0x7FFF, 0}, {0x3FFE, 0}},
       ":01FF",
       0x01FF},
      {"overlapping words, the later first", straddle, {{16384, 0}, {16383, 0}}, ":0101", 0x0101},
      {"overlapping words, the earlier first", straddle, {{16383, 0}, {16384, 0}}, ":0101", 0x0101},
      {"two items on one word", pattern(300), {{0x10, 0x10}, {0x110, 0}}, ":8001", 0x8001},
      {"segment 0 changes nothing", pattern(300), {{5, 0}}, ":0", 0},
      {"65535 items", image_64k, many, ":F0F1", 0xF0F1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", relocatable_exe(c.image, c.items));
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo({"prog", "prog.bin", "/S" + c.segment});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, BANNER);
    Bytes output = read_bytes("prog.bin");
    EXPECT_EQ(output, fixed_up(c.image, c.items, c.value));
    // One write per chunk of the image, as without items; chunks of the
    // transfer buffer's size, which the small-buffer build cuts to a few bytes
    // (the items across a chunk's end then fall elsewhere, but still apply).
    const size_t chunk = converter::TRANSFER_BUFFER_SIZE;
    std::vector<size_t> chunks;
    for (size_t left = c.image.size(); left > 0; left -= std::min(left, chunk))
      chunks.push_back(std::min(left, chunk));
    EXPECT_EQ(log.sizes(FileOperation::write), chunks);
  }
}

// The example spelled out: the items in their order give 00 02 02, the
// other order 00 02 01.
TEST_F(Relocation, OverlappingWordsAcrossAChunksEndInTheirOrder) {
  Bytes image = pattern(20000, 0x44);
  image[16383] = 0xFF;
  image[16384] = 0xFF;
  image[16385] = 0x00;
  struct {
    std::vector<Item> items;
    Bytes expected;
  } cases[] = {
      {{{16384, 0}, {16383, 0}}, {0x00, 0x02, 0x02}},
      {{{16383, 0}, {16384, 0}}, {0x00, 0x02, 0x01}},
  };
  for (const auto& c : cases) {
    write_bytes("prog.exe", relocatable_exe(image, c.items));
    test_support::CapturedRun run = run_tarvo({"prog", "-S:0101", "prog.bin"});
    ASSERT_EQ(run.status, 0) << run.error;
    Bytes output = read_bytes("prog.bin");
    EXPECT_EQ(slice(output, 16383, 3), c.expected);
    Bytes rest = output;
    rest.erase(rest.begin() + 16383, rest.begin() + 16386);
    Bytes unchanged = image;
    unchanged.erase(unchanged.begin() + 16383, unchanged.begin() + 16386);
    EXPECT_EQ(rest, unchanged);
  }
}

// The whole table is examined before the first byte is written: a short
// table is a read error whatever its items, and a word not wholly inside
// the image is refused.
TEST_F(Relocation, TablesThatCannotBeAppliedWriteNothing) {
  const std::string READ = failure_line("error reading EXE header");
  const std::string OUTSIDE = failure_line("relocation item outside image");
  Bytes image = pattern(1000);
  auto with_table_start = [](Bytes file, uint16_t start) {
    file[24] = static_cast<uint8_t>(start);
    file[25] = static_cast<uint8_t>(start >> 8);
    return file;
  };
  // The table's last item reaches one byte past the file's end.
  Bytes short_table = relocatable_exe(image, {{1, 0}, {2, 0}});
  short_table = with_table_start(short_table, static_cast<uint16_t>(short_table.size() - 7));
  // An item outside the image, then a table that runs on past the file.
  Bytes short_with_bad = relocatable_exe(image, {{999, 0}});
  short_with_bad[6] = short_with_bad[7] = 0xFF;
  struct {
    const char* name;
    Bytes file;
    std::string error;
  } cases[] = {
      {"word one byte past the end", relocatable_exe(image, {{1, 0}, {999, 0}}), OUTSIDE},
      {"word past the end by its segment", relocatable_exe(image, {{0, 0x3F}}), OUTSIDE},
      {"the farthest word", relocatable_exe(image, {{0xFFFF, 0xFFFF}}), OUTSIDE},
      {"table cut short", short_table, READ},
      {"table cut short after an item outside", short_with_bad, READ},
      {"table beyond the file", with_table_start(relocatable_exe(image, {{1, 0}}), 0xFFF0), READ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", c.file);
    write_bytes("prog.bin", {1, 2, 3});
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo({"prog", "prog.bin", "/S:1000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    EXPECT_TRUE(log.sizes(FileOperation::write).empty());
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog.bin", "prog.exe"}));
    EXPECT_EQ(read_bytes("prog.bin"), (Bytes{1, 2, 3}));  // the older output
  }
  // The last word that fits passes.
  write_bytes("prog.exe", relocatable_exe(image, {{0x6, 0x3E}}));
  EXPECT_EQ(run_tarvo({"prog", "prog.bin", "/S:1000"}).status, 0);
}

// Items are refused as before unless a segment is given and the entry point
// is 0; with both, the other checks follow in their order.
TEST_F(Relocation, ItemsNeedASegmentAndABinImage) {
  const std::string ITEMS = failure_line("EXE has relocatable items");
  Bytes image = pattern(0x300);
  Bytes with_stack = relocatable_exe(image, {{4, 0}});
  with_stack[16] = 0x00;  // SP 0100h
  with_stack[17] = 0x01;
  Bytes with_cs = relocatable_exe(image, {{4, 0}});
  with_cs[22] = 0x01;
  struct {
    const char* name;
    Bytes file;
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {"no segment", relocatable_exe(image, {{4, 0}}), {"prog", "prog.bin"}, ITEMS},
      {"COM image entered at 100h",
       relocatable_exe(image, {{4, 0}}, 0x100),
       {"prog", "prog.bin", "/S:1000"},
       ITEMS},
      {"a stack",
       with_stack,
       {"prog", "prog.bin", "/S:1000"},
       failure_line("EXE has stack segment")},
      {"a nonzero CS",
       with_cs,
       {"prog", "prog.bin", "/S:1000"},
       failure_line("EXE has nonzero CS")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", c.file);
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
  }
}

// Without items a segment changes nothing: the same requests, the same bytes.
TEST_F(Relocation, ASegmentWithoutItemsIsAPlainCopy) {
  Bytes file = build_exe({}, pattern(40000, 9));
  write_bytes("prog.exe", file);
  std::vector<fake_platform::FileRequest> plain;
  {
    FileRequestLog log;
    ASSERT_EQ(run_tarvo({"prog"}).status, 0);
    plain = log.requests;
  }
  Bytes expected = read_bytes("prog.com");
  FileRequestLog log;
  test_support::CapturedRun run = run_tarvo({"prog", "-S", "F000"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_bytes("prog.com"), expected);
  ASSERT_EQ(log.requests.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(log.requests[i].operation, plain[i].operation) << i;
    EXPECT_EQ(log.requests[i].size, plain[i].size) << i;
  }
}

// A COM output of an image entered at 0 still gets its warning, before the
// table is read.
TEST_F(Relocation, TheComWarningComesFirst) {
  write_bytes("prog.exe", relocatable_exe(pattern(100), {{0, 7}}));
  test_support::CapturedRun run = run_tarvo({"prog", "/S:1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "tarvo warning: COM file, initial IP not 100H\n" +
                           failure_line("relocation item outside image"));
}

// In info mode a segment changes nothing of the report.
TEST_F(Relocation, InfoModeReportsAlikeWithASegment) {
  write_bytes("prog.exe", relocatable_exe(pattern(0x300), {{4, 0}, {6, 0}}));
  test_support::CapturedRun plain = run_tarvo({"/i", "prog"});
  test_support::CapturedRun with_segment = run_tarvo({"-i", "--segment=f000", "prog"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(with_segment.output, plain.output);
  EXPECT_EQ(with_segment.error, "");
  EXPECT_NE(plain.output.find("* Relocation count                2"), std::string::npos);
}

}  // namespace
}  // namespace converter_test
