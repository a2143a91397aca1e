//===-- random_images_test.cc - the viewer on memory full of noise --------===//
//
// Whatever the image holds, a run ends, prints only lines of the viewer's own
// forms in their order, and reads nothing outside the image (the image is a
// heap block of its exact size, so the address sanitizer sees any overrun).
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/captured_run.h"
#include "tests/viewer/test_memory.h"
#include "viewer/driver_lookup.h"
#include "viewer/rteview.h"

namespace viewer_test {
namespace {

const char HEADER[] =
    "Ether              Net          Node               Gate               "
    "Type Age";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Reads digits of `base` from text[at...]; false unless at least one.
bool read_number(const std::string& text, size_t& at, unsigned base, unsigned long& value) {
  size_t start = at;
  value = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (base == 16 && is_hex(c))
      value = value * 16 + static_cast<unsigned long>(is_digit(c) ? c - '0' : c - 'a' + 10);
    else if (base == 10 && is_digit(c))
      value = value * 10 + static_cast<unsigned long>(c - '0');
    else
      break;
  }
  return at > start;
}

// "%4x" (blanks) or "%04x" (zeros): exactly four columns.
bool read_field4(const std::string& text, size_t at, bool zeros, unsigned long& value) {
  if (text.size() < at + 4) return false;
  size_t i = at;
  while (!zeros && i < at + 3 && text[i] == ' ') ++i;
  size_t end = i;
  return read_number(text, end, 16, value) && end == at + 4;
}

// "PREFIXssss:oooo" and nothing more.
bool read_address(const std::string& line, const std::string& prefix, bool zeros,
                  unsigned long& segment, unsigned long& offset) {
  return starts_with(line, prefix) && line.size() == prefix.size() + 9 &&
         read_field4(line, prefix.size(), zeros, segment) && line[prefix.size() + 4] == ':' &&
         read_field4(line, prefix.size() + 5, zeros, offset);
}

bool is_route_entry_line(const std::string& line) {
  static const char SHAPE[] =
      "hh:hh:hh:hh:hh:hh  hh:hh:hh:hh  hh:hh:hh:hh:hh:hh  hh:hh:hh:hh:hh:hh  ";
  const size_t shape_length = sizeof SHAPE - 1;
  if (line.size() < shape_length + 5) return false;
  for (size_t i = 0; i < shape_length; ++i) {
    if (SHAPE[i] == 'h' ? !is_hex(line[i]) : line[i] != SHAPE[i]) return false;
  }
  size_t at = shape_length;
  if (!(line[at] == ' ' || is_hex(line[at])) || !is_hex(line[at + 1]) || line[at + 2] != ' ' ||
      line[at + 3] != ' ')
    return false;
  if (line[at] == '0') return false;  // "%2x" pads with a blank
  at += 4;
  unsigned long age;
  return read_number(line, at, 10, age) && at == line.size() && age <= 65535;
}

bool is_counter_line(const std::string& line, const std::string& label) {
  size_t at = label.size();
  unsigned long value;
  return starts_with(line, label) && read_number(line, at, 10, value) && at == line.size() &&
         value <= 4294967295ul;
}

// Checks one run's output against the viewer's forms; gives a description
// of the first fault, or "" when there is none.
std::string check_output(const std::string& output, int status, RealModeAddress handler) {
  bool complete = false;
  std::vector<std::string> lines = test_support::split_lines(output, &complete);
  if (!complete) return "output does not end with a line end";
  size_t i = 0;
  auto next = [&]() -> const std::string& {
    static const std::string none = "<missing>";
    return i < lines.size() ? lines[i++] : none;
  };
  unsigned long segment, offset;
  const std::string& first = next();
  if (starts_with(first, "No signature at ")) {
    if (lines.size() != 1 || status != 1) return "more after no signature";
    return "";
  }
  bool table_found = first != "RTE not found";
  if (table_found) {
    if (!read_address(first, "RTE found at ", false, segment, offset)) return "bad line: " + first;
    if (segment != handler.segment) return "table in another segment";
    if (static_cast<uint16_t>(offset - handler.offset) >= viewer::SEARCH_WINDOW)
      return "table outside the window: " + first;
    const std::string& count = next();
    size_t at = sizeof "Max route entries: " - 1;
    if (count.size() > at && count[at] == '-') ++at;
    unsigned long magnitude;
    if (!starts_with(count, "Max route entries: ") || !read_number(count, at, 10, magnitude) ||
        at != count.size() || magnitude > 128)
      return "bad line: " + count;
    unsigned long end_segment, end_offset;
    const std::string& end = next();
    if (!read_address(end, "RTE end at ", false, end_segment, end_offset) || end_segment != segment)
      return "bad line: " + end;
    if (next() != HEADER) return "no header line";
    // Any number of entry lines: how many is for the hand-worked cases of
    // route_table_test.cc and the end-to-end tables to say.
    while (i < lines.size() && is_route_entry_line(lines[i])) ++i;
  }
  const std::string& stats = next();
  if (stats == "STATS not found") {
    if (i != lines.size()) return "more after STATS not found";
    return status == 1 ? "" : "status 0 without the statistics";
  }
  if (!read_address(stats, "STATS found at ", true, segment, offset) ||
      segment != handler.segment ||
      static_cast<uint16_t>(offset - handler.offset) >= viewer::SEARCH_WINDOW)
    return "bad line: " + stats;
  if (next() != "IPX stats.") return "no IPX stats line";
  for (const char* label :
       {"queue full: ", "route drops: ", "send cache misses: ", "receive cache misses: "}) {
    const std::string& line = next();
    if (!is_counter_line(line, label)) return "bad line: " + line;
  }
  const std::string& total = next();
  size_t at = sizeof "total route lookups: " - 1;
  unsigned long value;
  if (!starts_with(total, "total route lookups: ") || !read_number(total, at, 10, value) ||
      total.compare(at, 9, ", loops: ") != 0 || !read_number(total, at += 9, 10, value) ||
      total.compare(at, 3, ", (") != 0 || !read_number(total, at += 3, 10, value) ||
      total[at] != '.' || (++at, !read_number(total, at, 10, value)) ||
      total.substr(at) != " loops/lookup)")
    return "bad line: " + total;
  if (i != lines.size()) return "lines after the report";
  int expected_status = table_found ? 0 : 1;
  return status == expected_status ? "" : "wrong status";
}

// One image: a driver at a random address of a random image, with blocks and
// noise at random places, cut anywhere by the image's end.
class RandomDriver {
 public:
  explicit RandomDriver(std::mt19937& random) : random_(random) {}

  size_t pick(size_t below) { return std::uniform_int_distribution<size_t>(0, below - 1)(random_); }
  uint8_t byte() { return static_cast<uint8_t>(pick(256)); }
  uint16_t word() { return static_cast<uint16_t>(pick(65536)); }
  bool chance(unsigned percent) { return pick(100) < percent; }

  // An offset near the handler: mostly within the window, sometimes at its
  // edge or beyond, wrapping within the segment.
  uint16_t near(uint16_t handler_offset) {
    size_t distance = chance(10) ? 9990 + pick(20) : pick(10100);
    return static_cast<uint16_t>(handler_offset + distance);
  }

  uint16_t end_offset(uint16_t table) {
    switch (pick(6)) {
      case 0:
        return 0xFFFF;
      case 1:
        return static_cast<uint16_t>(table + pick(200));
      case 2:
        return static_cast<uint16_t>(table - 1);
      case 3:
        return table;
      default:
        return word();
    }
  }

  void build(TestMemory& memory, RealModeAddress handler) {
    size_t noise = pick(4) * 64;
    for (size_t k = 0; k < noise; ++k)
      memory.put(handler.plus(static_cast<uint16_t>(pick(65536))), {byte()});
    if (chance(85)) memory.put_text(handler.plus(3), "PKT DRVR");
    size_t tables = pick(3);
    for (size_t k = 0; k < tables; ++k) {
      RealModeAddress block{handler.segment, near(handler.offset)};
      auto count = static_cast<int8_t>(chance(50) ? pick(8) : byte());
      RealModeAddress table = block.plus(10);
      memory.put_route_block(block, count, end_offset(table.offset));
      for (size_t b = 0; b < 25 * 4; ++b)
        memory.put(table.plus(static_cast<uint16_t>(b)), {byte()});
      // The end word again, as the entries may have covered it.
      if (count >= 0 && count < 4)
        memory.put_word(table.plus(static_cast<uint16_t>(count * 25)), end_offset(table.offset));
    }
    size_t stats = pick(3);
    for (size_t k = 0; k < stats; ++k) {
      viewer_test::IpxCounters counters{
          static_cast<uint32_t>(word()) << 16 | word(),
          word(),
          0,
          0xFFFFFFFFu,
          static_cast<uint32_t>(word()) << 16 | word(),
          chance(30) ? 0 : static_cast<uint32_t>(word()) << 16 | word()};
      memory.put_stats_block({handler.segment, near(handler.offset)}, counters);
    }
    if (chance(10)) memory.put_text(handler.plus(near(0)), "RTE_TABL", false);
  }

 private:
  std::mt19937& random_;
};

TEST(RandomImages, EveryRunEndsAndPrintsOnlyTheViewersForms) {
  std::mt19937 random(20261212);
  RandomDriver driver(random);
  // How far the runs got, to show that the images reach every stage.
  int listings = 0, listed_entries = 0, complete_reports = 0;
  for (int round = 0; round < 400; ++round) {
    // Mostly a segment inside a small image, sometimes one cut by the image's
    // end or lying wholly beyond it.
    size_t image_size = 0x400 + driver.pick(0x30000);
    RealModeAddress handler{
        static_cast<uint16_t>(driver.chance(10) ? driver.word() : 0x40 + driver.pick(0x3000)),
        driver.chance(20) ? static_cast<uint16_t>(0xFFF0 + driver.pick(16)) : driver.word()};
    TestMemory memory(image_size, driver.chance(50) ? 0 : driver.byte());
    memory.set_vector(0x60, handler);
    driver.build(memory, handler);
    test_support::CapturedRun run =
        test_support::run_captured([&] { return viewer::report_driver(memory.view(), 0x60); });
    ASSERT_EQ(run.error, "") << "round " << round;
    std::string fault = check_output(run.output, run.status, handler);
    ASSERT_EQ(fault, "") << "round " << round << ", handler " << std::hex << handler.segment << ":"
                         << handler.offset << ", image size " << image_size;
    listings += run.output.find("RTE found") != std::string::npos;
    size_t header = run.output.find("Type Age\n");
    listed_entries += header != std::string::npos && header + 9 < run.output.size() &&
                      is_hex(run.output[header + 9]);
    complete_reports += run.status == 0;
  }
  EXPECT_GT(listings, 40);
  EXPECT_GT(listed_entries, 20);
  EXPECT_GT(complete_reports, 20);
}

TEST(RandomImages, NoiseEverywhereStillGivesAnEnd) {
  // Pure noise, vector table included, for every interrupt number.
  std::mt19937 random(96);
  std::vector<uint8_t> noise(0x1400);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  TestMemory memory(noise.size());
  memory.bytes = noise;
  for (unsigned interrupt = 0; interrupt < 256; ++interrupt) {
    test_support::CapturedRun run = test_support::run_captured(
        [&] { return viewer::report_driver(memory.view(), static_cast<uint16_t>(interrupt)); });
    RealModeAddress handler = {
        static_cast<uint16_t>(noise[interrupt * 4 + 2] | noise[interrupt * 4 + 3] << 8),
        static_cast<uint16_t>(noise[interrupt * 4] | noise[interrupt * 4 + 1] << 8)};
    EXPECT_EQ(check_output(run.output, run.status, handler), "") << "interrupt " << interrupt;
  }
}

}  // namespace
}  // namespace viewer_test
