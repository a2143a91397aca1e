//===-- files.cc - binary files through DOS's own services ----------------===//
#include "platform/files.h"

#include "platform/dos/int21.h"
#include "platform/limits.h"
#include "platform/system.h"

namespace platform {
namespace {

uint16_t handle_of(FileHandle file) { return static_cast<uint16_t>(file); }

// Int 21h 60h: the canonical form DOS gives `name` (drive, full path, upper
// case). False when DOS refuses the name (bad drive or path), and on DOS 2,
// which lacks the function: it returns without an error and writes nothing,
// so an empty result counts as none.
bool canonical_name(const char* name, char* canonical) {
  bool carry;
  uint16_t ax = 0x6000;
  canonical[0] = '\0';
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "S"(dos::near_offset(name)), "D"(dos::near_offset(canonical))
               : "memory");
  return !carry && canonical[0] != '\0';
}

bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The error of a request that met a critical error answered with Fail: the
// disk is not to be tried again.
constexpr uint16_t FAILED_ON_CRITICAL_ERROR = 0x53;

// The output in progress, between create_output and commit_output or
// discard_output; the Ctrl-C handler reads it too. handle, staged,
// delete_on_failure and in_place are set only once an output file exists,
// and every commit or discard clears them (settle_output): between runs,
// and after a create_output that failed, they are zero, so the handler
// finds nothing to close or delete.
struct Output {
  uint16_t handle;  // 0: none (a handle that is never an output)
  // An older file written in place, opened without truncation: its handle,
  // else 0. Its bytes stay until the first write goes over them.
  uint16_t in_place;
  bool staged;             // handle is a new file, named staged_name
  bool delete_on_failure;  // a file of this run's bytes, not a device
  const char* name;        // the output's name; the caller keeps it
  char staged_name[DOS_STAGED_NAME_SIZE];
};

Output output;

// The version as major * 100h + minor (3.10 is 030Ah). Int 21h 30h takes
// nothing but AX and gives back BX and CX as well: an asm of its own rather
// than call_dos, which would load a DX that the function does not read.
uint16_t dos_version() {
  uint16_t ax;
  asm volatile("movw $0x3000, %%ax\n\tint $0x21" : "=a"(ax) : : "ebx", "ecx");
  return static_cast<uint16_t>(ax << 8 | ax >> 8);
}

// Int 21h 3Ch (create, or truncate, the file DX names) or 5Ah (make a
// file of a new name in the directory DX names, whose path DOS completes),
// with CX 0: a normal file. True with the handle in `ax`; otherwise AX holds
// the error code. Neither reads BX, which call_dos(DosRegisters&) would
// load for nothing.
[[gnu::always_inline]] inline bool create_file(uint16_t& ax, uint16_t dx) {
  bool carry;
  asm volatile("xorw %%cx, %%cx\n\t" DOS_INT21_LOADING_AX  // CX 0: a normal file
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "d"(dx)
               : "ecx", "memory");
  return !carry;
}

// Out of line: three places delete a file.
[[gnu::noinline]] void delete_file(const char* name) {
  uint16_t ax = 0x4100;
  dos::call_dos(ax, dos::near_offset(name));
}

// Int 21h 56h; it fails when a file of the new name exists.
bool rename_file(const char* from, const char* to) {
  bool carry;
  uint16_t ax = 0x5600;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "d"(dos::near_offset(from)), "D"(dos::near_offset(to))
               : "memory");
  return !carry;
}

// Closes the output; first, an older file written in place is cut where
// the image ends, its current position: int 21h 40h with CX 0 sets the
// file's length there (DX, the buffer, is not read). False when either
// fails. One asm: the cut's carry is kept in CL across the close (SBB makes
// it 0 or FFh; the test of the handle clears the carry when there is no
// cut), and ADC of CL to itself then leaves a nonzero byte after either
// failure.
bool close_output_file(FileHandle file) {
  bool ok;
  asm volatile(
      "testw %[in_place], %[in_place]\n\tjz 1f\n\t"
      "movb $0x40, %%ah\n\txorw %%cx, %%cx\n\tint $0x21\n"
      "1:\tsbbb %%cl, %%cl\n\t"
      "movw $0x3E00, %%ax\n\tint $0x21\n\t"
      "adcb %%cl, %%cl"
      : "=@ccz"(ok)
      : "b"(handle_of(file)), [in_place] "r"(output.in_place)
      : "eax", "ecx", "memory");
  return ok;
}

// Removes what the run made for the output.
[[gnu::noinline]] void remove_output_file() {
  if (output.staged)
    delete_file(output.staged_name);
  else if (output.delete_on_failure)
    delete_file(output.name);
}

// Int 21h 25h. Each handler's address goes into the asm as a constant, so
// that DX takes it with a 16-bit move: 3 bytes, where GCC's 32-bit one
// takes 6. Always inline: only a known handler is such a constant.
[[gnu::always_inline]] inline void set_vector(uint8_t number, void (*handler)()) {
  asm volatile("movb $0x25, %%ah\n\tmovw %[handler], %%dx\n\tint $0x21"
               : "+a"(number)  // AH changes too
               : [handler] "i"(handler)
               : "edx", "memory");
}

}  // namespace

// Ctrl-C and Ctrl-Break (int 23h), and critical errors (int 24h). DOS calls
// int 23h on the program's own stack with its registers as they were at the
// int 21h call it was in, and repeats that call if the handler returns.
// While the output's name changes hands the handler only notes the
// interruption; otherwise the run ends at once. A critical error is
// answered with Fail: the request returns an error, which the run reports
// as any other.
extern "C" {
[[gnu::used]] volatile uint8_t interruption_deferred;
[[gnu::used]] volatile uint8_t interruption_pending;
void ctrl_c_handler();
void critical_error_handler();
[[gnu::used, noreturn]] void end_interrupted_run();
}

asm(R"(
  .pushsection .text
  .code16
ctrl_c_handler:
  cmpb $0, %cs:interruption_deferred
  je 1f
  movb $1, %cs:interruption_pending
  iret
1:
  pushw %cs
  popw %ds
  pushw %cs
  popw %es
  movzwl %sp, %esp
  cld
  jmp end_interrupted_run  # it never returns: no return address needed
critical_error_handler:
  movb $3, %al
  iret
  .code16gcc
  .popsection
)");

void end_interrupted_run() {
  // Ignored: the output is removed next, whatever its close reports.
  if (output.handle != 0) (void)close_file(static_cast<FileHandle>(output.handle));
  remove_output_file();
  end_process(1);
}

namespace {

// The output is in place or removed: it is forgotten (the names stay until
// the next create_output sets them), and an interruption that came while
// its name changed hands ends the run now.
void settle_output() {
  output.handle = 0;
  output.in_place = 0;
  output.staged = false;
  output.delete_on_failure = false;
  interruption_deferred = 0;
  if (interruption_pending) end_process(1);
}

}  // namespace

FileHandle open_for_reading(const char* name) {
  uint16_t ax = 0x3D00;
  if (!dos::call_dos(ax, dos::near_offset(name))) return NO_FILE;
  auto file = static_cast<FileHandle>(ax);
  // DOS opens a device by its name whatever the extension (CON.EXE is the
  // keyboard, AUX.EXE the serial port); a read would wait on it. Only a
  // file on a disk is one to read.
  if (!is_regular_file(file)) {
    (void)close_file(file);  // nothing was read or written through it
    return NO_FILE;
  }
  return file;
}

FileHandle create_output(const char* name) {
  // `output` holds no output here: zero from the start, forgotten by each
  // commit or discard, and a start that failed set nothing but names.
  output.name = name;
  uint16_t ax = 0x3D01;
  if (dos::call_dos(ax, dos::near_offset(name))) {
    // A device (NUL, CON, a printer) takes the bytes directly and is never
    // deleted.
    auto file = static_cast<FileHandle>(ax);
    if (!is_regular_file(file)) {
      output.handle = ax;
      return file;
    }
    (void)close_file(file);  // only opened to see what the name is
  } else {
    // A name that exists but does not open for writing (a directory, a
    // read-only file) could not be created in place either.
    ax = 0x4300;  // the attributes
    if (dos::call_dos(ax, dos::near_offset(name))) return NO_FILE;
  }

  // DOS 3 and later make a file of a new name (5Ah) in the output's
  // directory: its name up to the last '\\' or ':'.
  if (dos_version() >= 0x0300) {
    size_t directory = 0;
    for (size_t i = 0; name[i] != '\0'; ++i) {
      output.staged_name[i] = name[i];
      if (name[i] == '\\' || name[i] == ':') directory = i + 1;
    }
    output.staged_name[directory] = '\0';
    ax = 0x5A00;
    if (create_file(ax, dos::near_offset(output.staged_name))) {
      output.staged = true;
      output.handle = ax;
      return static_cast<FileHandle>(ax);
    }
    if (ax == FAILED_ON_CRITICAL_ERROR) return NO_FILE;
  }
  // DOS 2, or no room for another entry in the directory: the file itself.
  // An older file is opened, not truncated, so that a run refused before
  // the copy (the header, the relocation table) leaves it as it was; the
  // commit cuts it to the image's length. Only a file that did not exist is
  // created.
  ax = 0x3D01;
  if (dos::call_dos(ax, dos::near_offset(name))) {
    output.in_place = ax;
  } else {
    ax = 0x3C00;
    if (!create_file(ax, dos::near_offset(name))) return NO_FILE;
    output.delete_on_failure = true;
  }
  output.handle = ax;
  return static_cast<FileHandle>(ax);
}

bool commit_output(FileHandle file) {
  // An older file written in place is cut where the image ends: a write of
  // 0 bytes sets the file's length to the current position.
  bool ok = close_output_file(file);
  if (ok && output.staged) {
    // Once the old file is gone, the new one takes its name before an
    // interruption ends the run. An old file that cannot be deleted stays,
    // and the rename then fails.
    interruption_deferred = 1;
    delete_file(output.name);
    ok = rename_file(output.staged_name, output.name);
  }
  if (!ok) remove_output_file();
  settle_output();
  return ok;
}

void discard_output(FileHandle file) {
  interruption_deferred = 1;
  (void)close_file(file);  // ignored: the file is removed next
  remove_output_file();
  settle_output();
}

// DOS reports a rename it refuses as any failed write: no reason of its own.
const char* replace_failure_reason() { return nullptr; }

void clean_up_on_interruption() {
  set_vector(0x23, ctrl_c_handler);
  // Fail (AL 3) exists from DOS 3.1 on; older systems keep their handler.
  if (dos_version() >= 0x030A) set_vector(0x24, critical_error_handler);
}

namespace {

// Int 21h 3Fh (read) or 40h (write) in requests of at most DOS_TRANSFER_MAX
// bytes, until `count` bytes have moved or a request moves fewer than it
// asked for: a read at the end of the file, a write to a full disk (DOS
// takes fewer and reports no error). It never asks for 0 bytes: on DOS a
// write of 0 truncates the file. The function is only AH's byte, loaded by
// an asm of its own: its callers then pass it in fewer bytes than a whole
// AX, and the loop keeps it and the handle in registers, where through
// call_dos(DosRegisters&) both went to the stack. Both functions give back
// AX and the carry alone, so BX, CX and DX are inputs only, as in the asm of
// create_file and rename_file. The function may be handed over in AL,
// which 3Fh and 40h do not read: this asm is for them alone.
[[gnu::noinline]] size_t transfer(uint8_t function, FileHandle file, char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    auto piece =
        static_cast<uint16_t>(count - done < DOS_TRANSFER_MAX ? count - done : DOS_TRANSFER_MAX);
    bool carry;
    uint16_t moved;
    asm volatile("movb %[function], %%ah\n\tint $0x21"
                 : "=@ccc"(carry), "=a"(moved)
                 : [function] "qm"(function), "b"(handle_of(file)), "c"(piece),
                   "d"(dos::near_offset(bytes + done))
                 : "memory");
    if (carry) break;
    done += moved;
    if (moved < piece) break;
  }
  return done;
}

}  // namespace

size_t read_file(FileHandle file, void* buffer, size_t count) {
  return transfer(0x3F, file, static_cast<char*>(buffer), count);
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  // An older file written in place is lost from its first overwritten byte
  // on: a failure from then on removes it rather than leave it half old.
  if (handle_of(file) == output.in_place) output.delete_on_failure = true;
  // A write only reads the buffer; the one loop serves both directions.
  return transfer(0x40, file, const_cast<char*>(static_cast<const char*>(buffer)), count);
}

bool seek_file(FileHandle file, uint32_t offset) {
  dos::DosRegisters r{0x4200, handle_of(file), static_cast<uint16_t>(offset >> 16),
                      static_cast<uint16_t>(offset)};
  return dos::call_dos(r);
}

bool close_file(FileHandle file) {
  uint16_t ax = 0x3E00;
  uint16_t unused_dx;
  return dos::call_dos(ax, handle_of(file), unused_dx);
}

// Left to the compiler, which puts a copy in each of its two callers: they
// then test the device bit themselves, in fewer bytes than a call takes.
bool is_regular_file(FileHandle file) {
  // IOCTL 4400h: bit 7 of the device information marks a device (CON, NUL,
  // a printer) rather than a file on a disk.
  uint16_t ax = 0x4400;
  uint16_t information;
  return dos::call_dos(ax, handle_of(file), information) && (information & 0x80) == 0;
}

bool is_same_file(FileHandle, const char* name, const char* other_name) {
  // DOS has no file identity to ask for; two names mean one file when DOS
  // makes the same canonical name of both. Where it makes none (DOS 2 lacks
  // the function; a name it refuses), the names as given are all there is
  // to compare: that still stops "tarvo prog.bin" from truncating its input.
  static char first[DOS_CANONICAL_NAME_SIZE];
  static char second[DOS_CANONICAL_NAME_SIZE];
  bool canonical = canonical_name(name, first) && canonical_name(other_name, second);
  return same_text(canonical ? first : name, canonical ? second : other_name);
}

}  // namespace platform
