//===-- relocation.cc - segment fix-ups for a BIN image's load segment ----===//
#include "converter/relocation.h"

#include "converter/exe_header.h"
#include "converter/failure.h"
#include "converter/input.h"
#include "platform/code_size.h"

namespace converter {
namespace {

// The bytes of `size` that hold whole relocation items.
uint32_t whole_items(size_t size) {
  return static_cast<uint32_t>(size & ~size_t{RELOCATION_ITEM_SIZE - 1});
}

// Back to the table's start; ends the run with read_error when the seek
// fails.
SIZE_NOINLINE void start_table(ConversionJob& job, FixUps& fix_ups) {
  seek_input(job, job.header.relocation_table_start);
  fix_ups.left_in_piece = 0;
  fix_ups.left_in_table = uint32_t{job.header.relocation_count} * RELOCATION_ITEM_SIZE;
}

uint16_t word_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Marks the table's end where an item's word would stand.
constexpr uint32_t NO_ITEM = 0xFFFFFFFF;

// The image offset of the next item's word: segment * 16 + offset, with no
// wrap, so at most 10FFEFh; NO_ITEM at the table's end. Ends the run with
// read_error when the file does not hold the table.
uint32_t next_item(ConversionJob& job, FixUps& fix_ups) {
  if (fix_ups.left_in_table == 0) return NO_ITEM;
  if (fix_ups.left_in_piece == 0) {
    uint32_t bytes =
        fix_ups.left_in_table < fix_ups.piece_size ? fix_ups.left_in_table : fix_ups.piece_size;
    // Set before the read rather than after it, for size.
    fix_ups.item = fix_ups.piece;
    fix_ups.left_in_piece = bytes;
    read_input(job, fix_ups.piece, bytes);
  }
  const uint8_t* item = fix_ups.item;
  fix_ups.item += RELOCATION_ITEM_SIZE;
  fix_ups.left_in_piece -= RELOCATION_ITEM_SIZE;
  fix_ups.left_in_table -= RELOCATION_ITEM_SIZE;
  return uint32_t{word_at(item + 2)} * PARAGRAPH_SIZE + word_at(item);
}

}  // namespace

bool fixes_up_relocations(const ConversionJob& job) {
  return job.has_load_segment && job.header.relocation_count != 0;
}

void prepare_fix_ups(ConversionJob& job, uint8_t* memory, size_t size, uint32_t chunk_size,
                     FixUps& fix_ups) {
  // First the whole table in pieces as large as the memory allows, counting
  // the words that a chunk's end splits: one carry each. The piece's size
  // is checked before anything is stored, for size.
  uint32_t piece_size = whole_items(size);
  if (piece_size == 0) fail_conversion(job, FailureCode::internal_error);
  fix_ups.piece = memory;
  fix_ups.piece_size = piece_size;
  bool outside = false;
  uint16_t split_words = 0;
  start_table(job, fix_ups);
  for (uint32_t at; (at = next_item(job, fix_ups)) != NO_ITEM;) {
    if (at + 2 > job.image_size)
      outside = true;  // reported once the whole table is known to be there
    else if ((at + 1) % chunk_size == 0)
      ++split_words;
  }
  if (outside) fail_conversion(job, FailureCode::bad_relocation);

  uint32_t carry_bytes = (uint32_t{split_words} + 7) / 8;
  if (size < carry_bytes + RELOCATION_ITEM_SIZE) fail_conversion(job, FailureCode::internal_error);
  for (uint32_t i = 0; i < carry_bytes; ++i) memory[i] = 0;
  fix_ups.carries = memory;
  fix_ups.carry_capacity = split_words;
  fix_ups.carries_written = 0;
  fix_ups.carries_read = 0;
  fix_ups.piece = memory + carry_bytes;
  fix_ups.piece_size = whole_items(size - carry_bytes);
}

void fix_up_chunk(ConversionJob& job, FixUps& fix_ups, uint32_t chunk_start, uint8_t* chunk,
                  uint32_t length) {
  start_table(job, fix_ups);
  for (uint32_t at; (at = next_item(job, fix_ups)) != NO_ITEM;) {
    // Where the word stands in the chunk; below it, the offset wraps.
    uint32_t low_byte = at - chunk_start;
    uint32_t high_byte = low_byte + 1;
    unsigned carry;
    if (low_byte < length) {
      unsigned sum = chunk[low_byte] + (job.load_segment & 0xFFu);
      chunk[low_byte] = static_cast<uint8_t>(sum);
      carry = sum >> 8;
      if (high_byte == length) {
        // The high byte opens the next chunk: the carry waits for it, in
        // the order of the items. The bound only matters if the table
        // changed since it was counted.
        unsigned bit = fix_ups.carries_written++;
        if (bit < fix_ups.carry_capacity)
          fix_ups.carries[bit / 8] =
              static_cast<uint8_t>(fix_ups.carries[bit / 8] | carry << (bit % 8));
        continue;
      }
    } else if (high_byte == 0) {
      // The high byte of a word split by the chunk before, with the carry
      // its low byte gave then.
      unsigned bit = fix_ups.carries_read++;
      carry =
          bit < fix_ups.carry_capacity ? (unsigned{fix_ups.carries[bit / 8]} >> (bit % 8)) & 1u : 0;
    } else {
      continue;
    }
    // The segment's high byte and the carry; what passes bit 15 is lost.
    chunk[high_byte] = static_cast<uint8_t>(chunk[high_byte] + (job.load_segment >> 8) + carry);
  }
}

}  // namespace converter
