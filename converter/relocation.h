//===-- relocation.h - segment fix-ups for a BIN image's load segment -----===//
//
// Each relocation item names a word of the load image (segment * 16 +
// offset), to which the load segment is added modulo 65536, item after item
// in table order. The image passes in chunks, so the fix-ups are applied one
// chunk at a time: each chunk sees every item's addition to its own bytes.
// A word whose low byte ends a chunk is split: the carry out of its low byte
// waits, in a bit of its own, for the next chunk's first byte. Carrying them
// over in table order gives exactly what the items give on the whole image,
// overlapping words included.
//===----------------------------------------------------------------------===//
#ifndef CONVERTER_RELOCATION_H
#define CONVERTER_RELOCATION_H

#include <stddef.h>
#include <stdint.h>

#include "converter/conversion_job.h"

namespace converter {

/// Bytes of one relocation item: the offset word, then the segment word.
constexpr uint32_t RELOCATION_ITEM_SIZE = 4;

/// True when the run fixes up relocation items: a load segment was given
/// and the header has items.
bool fixes_up_relocations(const ConversionJob& job);

/// What the fix-up keeps between chunks, in memory handed to
/// prepare_fix_ups: a piece of the table, and the carries that cross into
/// the next chunk.
struct FixUps {
  uint8_t* piece;  // room for piece_size bytes, whole items
  uint32_t piece_size;
  // One carry at most per item, and a table holds at most 65535 items.
  uint8_t* carries;  // room for carry_capacity bits
  uint16_t carry_capacity;
  uint16_t carries_written;
  uint16_t carries_read;
  // The walk through the table: bytes left in the piece and in the table.
  const uint8_t* item;
  uint32_t left_in_piece;
  uint32_t left_in_table;
};

/// Reads the whole relocation table before any byte of the image, in pieces
/// kept in `memory`, and sets up `fix_ups` for an image that passes in
/// chunks of `chunk_size` bytes. Ends the run through fail_conversion with
/// read_error when the file does not hold the whole table, with
/// bad_relocation when an item's word does not lie wholly inside the image,
/// and with internal_error when `memory` cannot hold one item and the
/// carries.
void prepare_fix_ups(ConversionJob& job, uint8_t* memory, size_t size, uint32_t chunk_size,
                     FixUps& fix_ups);

/// Applies to `chunk`, the `length` bytes of the image from `chunk_start`
/// on, every item's addition to those bytes, in table order. The chunks must
/// come in order, each but the last chunk_size bytes long. Reads the table
/// again, so the input stands anywhere afterwards; ends the run with
/// read_error when it cannot.
void fix_up_chunk(ConversionJob& job, FixUps& fix_ups, uint32_t chunk_start, uint8_t* chunk,
                  uint32_t length);

}  // namespace converter

#endif
