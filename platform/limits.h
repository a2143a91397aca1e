//===-- limits.h - every limit and buffer size of both programs -----------===//
//
// Each size is declared here once, with the reason for its value. There are
// two kinds:
//
// - Limits that the programs' behaviour fixes: what is searched, what a
//   name may hold, what DOS gives. They are the same in every build.
// - Pure buffer sizes: they only decide how work is cut into pieces, and no
//   byte a program prints or writes depends on them. Built with
//   DOSTOOLS_SMALL_BUFFERS (the small-buffers preset), they shrink to a few
//   bytes, so that the tests cross every piece boundary many times over.
//
// A buffer whose size shows in the output, or in the order of the standard
// streams, is no pure buffer and keeps its size in every build.
//
// The assembler includes this file too (crt0.S takes the DOS stack size),
// so it holds macros only where assembly code needs them.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_LIMITS_H
#define PLATFORM_LIMITS_H

/// Bytes of stack of a DOS program, above its bss in its one 64 KiB segment.
/// Every buffer of ours is static, so our own calls need little of it; the
/// rest is room for interrupt handlers, which run on whatever stack is
/// current. crt0.S hands it to the link script (dos/program.ld).
#define DOSTOOLS_DOS_STACK_SIZE 4096

#ifndef __ASSEMBLER__

#include <stddef.h>
#include <stdint.h>

namespace platform {

/// A pure buffer size: `normal`, or `small` in the small-buffers build.
constexpr size_t buffer_size([[maybe_unused]] size_t normal, [[maybe_unused]] size_t small) {
#ifdef DOSTOOLS_SMALL_BUFFERS
  return small;
#else
  return normal;
#endif
}

}  // namespace platform

namespace viewer {

/// Offsets scanned for a block, from the handler's offset on: where the
/// resident driver keeps its blocks.
constexpr uint16_t SEARCH_WINDOW = 10000;

/// rteview's standard output is gathered here, saving a system call per
/// field of the listing (a listing can run to 65536 lines). rteview writes
/// nothing to standard error, so its size shows nowhere.
constexpr size_t REPORT_BUFFER_SIZE = platform::buffer_size(512, 3);

}  // namespace viewer

namespace converter {

/// Bytes kept for a file name, its terminator included, one row per
/// platform. DOS: the longest argument its shell passes (125 characters
/// after its blank) fits with ".exe" added. Linux: PATH_MAX, the longest
/// path the kernel takes (platform/hosted/files.cc checks the two agree). A
/// name that does not fit is refused as too long.
constexpr uint32_t DOS_NAME_STORAGE = 130;
constexpr uint32_t LINUX_NAME_STORAGE = 4096;
#ifdef DOSTOOLS_DOS
constexpr uint32_t NAME_STORAGE = DOS_NAME_STORAGE;
#else
constexpr uint32_t NAME_STORAGE = LINUX_NAME_STORAGE;
#endif

/// The longest name that fits its storage.
constexpr uint32_t NAME_LENGTH_MAX = NAME_STORAGE - 1;

/// The longest last component of a name that opened: on DOS the whole
/// name may be one; on Linux a component holds NAME_MAX (255) bytes.
#ifdef DOSTOOLS_DOS
constexpr uint32_t BASE_NAME_LENGTH_MAX = NAME_LENGTH_MAX;
#else
constexpr uint32_t BASE_NAME_LENGTH_MAX = 255;
#endif

/// An option's spelling, as a message about its value shows it: "--segment"
/// is the longest.
constexpr uint32_t OPTION_TEXT_SIZE = 16;

/// Bytes moved by one read and one write request of the image copy: a
/// 64 KiB image takes four, and the buffer leaves ample room in the
/// program's one 64 KiB segment.
constexpr uint32_t TRANSFER_BUFFER_SIZE = platform::buffer_size(16384, 7);

/// tarvo's standard output gathers here and leaves when the run ends, so
/// that on a shared console every message on standard error stands before
/// the banner. Not a pure buffer: it must hold the banner and the whole
/// header report (exe_info.cc asserts it does), or the order of the
/// streams would change.
constexpr size_t STANDARD_OUTPUT_BUFFER_SIZE = 2048;

/// A name too long for its storage is lower-cased into its message in
/// pieces of this many characters; its whole text is printed either way.
constexpr uint32_t NAME_PIECE_SIZE = platform::buffer_size(64, 2);

}  // namespace converter

namespace platform {

/// A message on standard error is gathered in pieces of this size, so that
/// a line goes out in one write rather than one per directive (in two or
/// three when it holds a long name).
constexpr size_t ERROR_CHUNK_SIZE = platform::buffer_size(160, 5);

/// A directive's width takes no further digit once it has reached this, so
/// every width of up to four digits prints as printf prints it, and a
/// longer one keeps its first four: our own formats ask for 28 at most, and
/// the cap keeps a stray long width from overflowing the 16 bits the
/// formatter keeps it in.
constexpr unsigned FORMAT_WIDTH_MAX = 1000;

/// A new file beside the output on DOS: the output's name (at most
/// DOS_NAME_STORAGE bytes) with room behind it for the 12 characters of a name
/// that int 21h 5Ah makes and its terminator.
constexpr size_t DOS_STAGED_NAME_SIZE = converter::DOS_NAME_STORAGE + 13;

/// Bytes that an output written in place on Linux gathers before the
/// commit writes them over the old file: the largest image the converter
/// writes (its checks refuse more than 64 KiB).
constexpr size_t IN_PLACE_OUTPUT_MAX = 65536;

/// Bytes of a memory image that the host build reads: 1 MiB plus the
/// 64 KiB that FFFF:FFFF reaches, all that real-mode addresses can name.
constexpr uint32_t MEMORY_IMAGE_LIMIT = 0x110000;

/// The most bytes one DOS read or write request moves: CX is 16 bits wide,
/// and this is the largest power of two below 64 KiB.
constexpr size_t DOS_TRANSFER_MAX = 0x8000;

/// Bytes of a canonical name from DOS (int 21h 60h): a full path of at most
/// 128 bytes, its terminator included.
constexpr size_t DOS_CANONICAL_NAME_SIZE = 128;

}  // namespace platform

#endif  // __ASSEMBLER__

#endif
