//===-- relocation.cc - segment fix-ups for a BIN image's load segment ----===//
#include "converter/relocation.h"

#include "converter/exe_header.h"
#include "converter/failure.h"
#include "platform/files.h"

namespace converter {
namespace {

// Walks the table in pieces, one item at a time.
struct TableCursor {
  uint32_t left_in_piece;
  const uint8_t* item;
  uint32_t left_in_table;
};

TableCursor start_table(ConversionJob& job) {
  if (!platform::seek_file(job.input_stream, job.header.relocation_table_start))
    fail_conversion(job, FailureCode::read_error);
  return TableCursor{0, nullptr, job.header.relocation_count};
}

uint16_t word_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// The image offset of the next item's word: segment * 16 + offset, with no
// wrap, so at most 10FFEFh.
uint32_t next_item(ConversionJob& job, const FixUps& fix_ups, TableCursor& cursor) {
  if (cursor.left_in_piece == 0) {
    uint32_t items = cursor.left_in_table < fix_ups.piece_items ? cursor.left_in_table
                                                                 : fix_ups.piece_items;
    uint32_t bytes = items * RELOCATION_ITEM_SIZE;
    if (platform::read_file(job.input_stream, fix_ups.piece, bytes) != bytes)
      fail_conversion(job, FailureCode::read_error);
    cursor.left_in_piece = items;
    cursor.item = fix_ups.piece;
  }
  const uint8_t* item = cursor.item;
  cursor.item += RELOCATION_ITEM_SIZE;
  --cursor.left_in_piece;
  --cursor.left_in_table;
  return uint32_t{word_at(item + 2)} * PARAGRAPH_SIZE + word_at(item);
}

// The carries are bits in the order their words come in the table. The
// bounds only matter if the table changed since it was counted.
void put_carry(FixUps& fix_ups, unsigned carry) {
  uint32_t at = fix_ups.carries_written++;
  if (at >= fix_ups.carry_capacity) return;
  auto bit = static_cast<uint8_t>(1u << (at % 8));
  if (carry != 0)
    fix_ups.carries[at / 8] |= bit;
  else
    fix_ups.carries[at / 8] &= static_cast<uint8_t>(~bit);
}

unsigned take_carry(FixUps& fix_ups) {
  uint32_t at = fix_ups.carries_read++;
  if (at >= fix_ups.carry_capacity) return 0;
  return fix_ups.carries[at / 8] >> (at % 8) & 1u;
}

}  // namespace

bool fixes_up_relocations(const ConversionJob& job) {
  return job.has_load_segment && job.header.relocation_count != 0;
}

void prepare_fix_ups(ConversionJob& job, uint8_t* memory, size_t size, uint32_t chunk_size,
                     FixUps& fix_ups) {
  // First the whole table in pieces as large as the memory allows, counting
  // the words that a chunk's end splits: one carry each.
  fix_ups = FixUps{chunk_size, memory, static_cast<uint32_t>(size / RELOCATION_ITEM_SIZE),
                   nullptr, 0, 0, 0};
  if (fix_ups.piece_items == 0) fail_conversion(job, FailureCode::internal_error);
  bool outside = false;
  uint32_t split_words = 0;
  TableCursor cursor = start_table(job);
  while (cursor.left_in_table != 0) {
    uint32_t at = next_item(job, fix_ups, cursor);
    if (at + 2 > job.image_size)
      outside = true;  // reported once the whole table is known to be there
    else if (at % chunk_size == chunk_size - 1)
      ++split_words;
  }
  if (outside) fail_conversion(job, FailureCode::bad_relocation);

  uint32_t carry_bytes = (split_words + 7) / 8;
  if (size < carry_bytes + RELOCATION_ITEM_SIZE)
    fail_conversion(job, FailureCode::internal_error);
  fix_ups.carries = memory;
  fix_ups.carry_capacity = split_words;
  fix_ups.piece = memory + carry_bytes;
  fix_ups.piece_items = static_cast<uint32_t>((size - carry_bytes) / RELOCATION_ITEM_SIZE);
}

void fix_up_chunk(ConversionJob& job, FixUps& fix_ups, uint32_t chunk_start, uint8_t* chunk,
                  uint32_t length) {
  uint32_t chunk_end = chunk_start + length;
  auto low = static_cast<uint8_t>(job.load_segment);
  auto high = static_cast<uint8_t>(job.load_segment >> 8);
  TableCursor cursor = start_table(job);
  while (cursor.left_in_table != 0) {
    uint32_t at = next_item(job, fix_ups, cursor);
    if (at + 1 == chunk_start) {
      // The high byte of a word split by the chunk before: it gets the
      // carry its low byte gave then, in the same turn among the items.
      chunk[0] = static_cast<uint8_t>(chunk[0] + high + take_carry(fix_ups));
    } else if (at >= chunk_start && at < chunk_end) {
      uint8_t* word = chunk + (at - chunk_start);
      unsigned sum = word[0] + unsigned{low};
      word[0] = static_cast<uint8_t>(sum);
      unsigned carry = sum >> 8;
      if (at + 1 < chunk_end)
        word[1] = static_cast<uint8_t>(word[1] + high + carry);  // beyond bit 15: lost
      else
        put_carry(fix_ups, carry);
    }
  }
}

}  // namespace converter
