//===-- capture.cc - CAPTURE.COM: run a program with its output in files --===//
//
// CAPTURE out err code PROG.COM [arguments]
//
// Runs PROG.COM (the extension is needed: EXEC searches no path) with its
// standard output in the file `out` and its standard error in `err`; when
// both name the same file, one file takes both streams through one shared
// position, so it holds them in the order they were written, as a console
// shows them. The file `code` receives one line: the exit code and the
// termination type as DOS reports them ("7 0"), "TIMEOUT" when the watchdog
// had to end the program, or "EXEC n" when DOS could not start it (error n).
// The command tail after PROG.COM goes to the program as it was typed.
//
// CAPTURE @file
//
// The same, with the words out, err, code and PROG.COM on the first line of
// `file` and the program's command tail on its second line, byte for byte
// (a tail with arguments starts with a blank). This carries tails that the
// shell would change (>, <, |, %) or that would not fit beside the words.
//
// The watchdog hooks int 08h while the program runs; after TIMEOUT_TICKS
// ticks (or n, given as /T:n before `out`), at a moment when DOS is not
// busy, it makes the interrupted code return into a stub that ends the
// program with code FFh. A program that masks interrupts and loops cannot be
// caught: the host's timeout is there for that.
//
// /M:n before `out` (n in decimal) runs the program in a block of at most n
// paragraphs: CAPTURE holds all other memory while the program runs.
//
// /B:fn:n and /F:fn:n before `out` stand in for what a console and a disk
// do on a real machine: at the program's n-th call (n in decimal) of int 21h
// function fn (two hexadecimal digits; reads and writes count only on
// handles 5 and up, the program's own files, or from h up with /H:h), /B
// acts as DOS does when it finds Ctrl-C or Ctrl-Break pressed: it issues
// int 23h with the program's registers and stack, then carries out the call
// if the handler returns.
// /F acts as DOS does when the disk fails (drive C: not ready, in the data
// area; Fail, Retry and Ignore allowed): it issues int 24h, and if the
// handler answers Fail (3) the call returns error 53h with carry set; any
// other answer ends the program with code FEh. /E:fn:n fails the call with
// error 5 (access denied) and carry set, without carrying it out: what DOS
// answers, for one, when a directory has no room for another name.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "tests/dos/tools/dos_calls.h"

using namespace dos_tool;

/// Ticks of 55 ms that a program may run: about a minute. Only a hang
/// should reach it: the longest program of the suite runs about a second,
/// and on a busy host DOSBox gets fewer cycles per tick, so that the same
/// run takes many more ticks. (A deliberate hang passes a small /T.)
constexpr uint16_t TIMEOUT_TICKS = 1092;

constexpr char USAGE[] =
    "usage: CAPTURE [/T:ticks] [/M:paragraphs] [/B:fn:n|/F:fn:n|/E:fn:n] [/H:handle]"
    " out err code PROG.COM [args] | CAPTURE @file";

/// Longest command tail DOS keeps in a PSP (127 bytes with the CR).
constexpr size_t MAX_TAIL = 126;

// Shared with the interrupt handler and the EXEC sequence below, which reach
// them through CS because DS and SS belong to the child when they run.
// Link-time optimisation sees no use in the asm text: keep them all.
extern "C" {
[[gnu::used]] volatile uint32_t capture_saved_esp;
[[gnu::used]] volatile uint32_t watchdog_old_vector;
[[gnu::used]] volatile uint32_t watchdog_indos;
[[gnu::used]] volatile uint16_t watchdog_ticks;
[[gnu::used]] volatile uint16_t watchdog_limit;
[[gnu::used]] volatile uint8_t watchdog_armed;
[[gnu::used]] volatile uint8_t watchdog_fired;
void watchdog_handler();
[[gnu::used]] volatile uint32_t inject_old_vector;
[[gnu::used]] volatile uint16_t inject_countdown;
[[gnu::used]] volatile uint8_t inject_function;
[[gnu::used]] volatile uint8_t inject_kind;               // 0: none (or done), 1: /B, 2: /F, 3: /E
[[gnu::used]] volatile uint16_t inject_first_handle = 5;  // /H: reads and writes count from it
[[gnu::used]] volatile uint8_t inject_device[18];         // BP:SI of int 24h: no device
void inject_handler();
}

// The int 21h hook of /B, /F and /E. It runs on the program's stack with the
// program's DS, so it too reaches its variables through CS only.
asm(R"(
  .pushsection .text
  .code16
  .globl inject_handler
inject_handler:
  cmpb $0, %cs:inject_kind
  je 9f
  cmpb %cs:inject_function, %ah
  jne 9f
  cmpb $0x3F, %ah
  je 1f
  cmpb $0x40, %ah
  jne 2f
1:
  cmpw %cs:inject_first_handle, %bx
  jb 9f
2:
  decw %cs:inject_countdown
  jnz 9f
  cmpb $3, %cs:inject_kind
  je 6f
  cmpb $1, %cs:inject_kind
  movb $0, %cs:inject_kind
  jne 3f
  int $0x23
  jmp 9f
3:
  pushw %ax
  pushw %bp
  pushw %si
  pushw %di
  movb %ah, %al
  movb $0x3E, %ah
  cmpb $0x40, %al
  jne 4f
  orb $1, %ah
4:
  movb $2, %al
  movw $2, %di
  movw %cs, %bp
  movw $inject_device, %si
  int $0x24
  popw %di
  popw %si
  popw %bp
  cmpb $3, %al
  popw %ax
  jne 5f
  movw $0x53, %ax
7:
  pushw %bp
  movw %sp, %bp
  orw $1, 6(%bp)
  popw %bp
  iret
5:
  movw $0x4CFE, %ax
  jmp 9f
6:
  movb $0, %cs:inject_kind
  movw $5, %ax
  jmp 7b
9:
  ljmpw *%cs:inject_old_vector
  .code16gcc
  .popsection
)");

// The handler runs in whatever context the tick interrupted, so it is pure
// 16-bit code that touches nothing but its own variables through CS.
asm(R"(
  .pushsection .text
  .code16
  .globl watchdog_handler
watchdog_handler:
  pushfw
  lcallw *%cs:watchdog_old_vector
  cmpb $0, %cs:watchdog_armed
  je 1f
  incw %cs:watchdog_ticks
  pushw %ax
  movw %cs:watchdog_ticks, %ax
  cmpw %cs:watchdog_limit, %ax
  popw %ax
  jb 1f
  pushw %ds
  pushw %bx
  ldsw %cs:watchdog_indos, %bx
  cmpb $0, (%bx)
  popw %bx
  popw %ds
  jne 1f
  movb $0, %cs:watchdog_armed
  movb $1, %cs:watchdog_fired
  pushw %bp
  movw %sp, %bp
  movw $watchdog_stop, 2(%bp)
  movw %cs, 4(%bp)
  popw %bp
1:
  iret
watchdog_stop:
  movw $0x4CFF, %ax
  int $0x21
  .code16gcc
  .popsection
)");

namespace {

/// The EXEC parameter block of function 4B00h.
struct [[gnu::packed]] ExecBlock {
  uint16_t environment;  // 0: a copy of ours
  uint16_t tail_offset;
  uint16_t tail_segment;
  uint16_t fcb1_offset;
  uint16_t fcb1_segment;
  uint16_t fcb2_offset;
  uint16_t fcb2_segment;
};

char tail[128];
char request[320];
char out_name[80];
char err_name[80];
char code_name[80];
char program[80];
char child_tail[130];  // length byte, text, CR
char blank_fcb[37];
ExecBlock exec_block;

/// Starts the program; DOS error code, or 0 when it ran.
uint16_t exec_program(const char* name) {
  uint16_t ax = 0x4B00;
  uint16_t bx = near_offset(&exec_block);
  uint16_t dx = near_offset(name);
  bool carry;
  // DOS may leave every register changed, SS:SP included: keep ESP where
  // CS can find it and rebuild SS, DS and ES from CS, which is ours.
  asm volatile(
      "pushl %%ebp\n\t"
      "movl %%esp, %%cs:capture_saved_esp\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%bx\n\t"
      "movw %%bx, %%ss\n\t"
      "movl %%cs:capture_saved_esp, %%esp\n\t"
      "movw %%bx, %%ds\n\t"
      "movw %%bx, %%es\n\t"
      "popl %%ebp"
      : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+d"(dx)
      :
      : "ecx", "esi", "edi", "memory");
  return carry ? ax : 0;
}

/// The far pointer to the InDOS flag, as segment << 16 | offset.
uint32_t indos_pointer() {
  uint16_t segment;
  uint16_t offset;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(static_cast<uint16_t>(0x3400))
               : "memory");
  return static_cast<uint32_t>(segment) << 16 | offset;
}

[[noreturn]] void fail(const char* message, const char* name) {
  fail_with("CAPTURE", message, name, 255);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// Copies the next blank-separated word at `cursor` into `word` (kept
/// within `size` bytes) and moves the cursor past it; false when none is left.
bool next_word(const char*& cursor, char* word, size_t size) {
  while (is_blank(*cursor)) ++cursor;
  if (*cursor == '\0') return false;
  size_t length = 0;
  while (*cursor != '\0' && !is_blank(*cursor)) {
    if (length + 1 < size) word[length++] = *cursor;
    ++cursor;
  }
  word[length] = '\0';
  return true;
}

/// Reads the request file named at `cursor` (up to a blank): its first line
/// holds the words out, err, code and PROG.COM, its second line the tail, as
/// the program is to receive it. Returns the words; `tail` gets the tail.
const char* read_request(const char* cursor, const char*& tail_text) {
  char name[80];
  if (!next_word(cursor, name, sizeof name)) fail("no request file", "");
  int32_t file = open_file(name, 0);
  if (file < 0) fail("can't open ", name);
  DosRegisters r{0x3F00, static_cast<uint16_t>(file), sizeof request - 1, near_offset(request)};
  if (!call_dos(r)) fail("can't read ", name);
  close_handle(static_cast<uint16_t>(file));
  size_t length = r.ax;
  request[length] = '\0';
  size_t line = 0;
  while (line < length && request[line] != '\r' && request[line] != '\n') ++line;
  size_t tail_start = line;
  if (tail_start < length && request[tail_start] == '\r') ++tail_start;
  if (tail_start < length && request[tail_start] == '\n') ++tail_start;
  size_t tail_end = tail_start;
  while (tail_end < length && request[tail_end] != '\r' && request[tail_end] != '\n') ++tail_end;
  request[line] = '\0';
  request[tail_end] = '\0';
  tail_text = request + tail_start;
  return request;
}

/// The decimal count at `text`, part of `option`: at least 1, at most FFFFh.
uint16_t parse_decimal(const char* text, const char* option) {
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (value > 0xFFFF) value = 0xFFFF;
  }
  if (*text != '\0' || value == 0) fail("bad count in ", option);
  return static_cast<uint16_t>(value);
}

/// The decimal count of an option /X:n.
uint16_t parse_count(const char* option) { return parse_decimal(option + 3, option); }

/// /B:fn:n, /F:fn:n or /E:fn:n: arms the int 21h hook.
void parse_injection(const char* option, uint8_t kind) {
  uint8_t function = 0;
  const char* text = option + 3;
  for (int i = 0; i < 2; ++i, ++text) {
    char c = static_cast<char>(*text | 0x20);
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) fail("bad function in ", option);
    function = static_cast<uint8_t>(function * 16 + digit);
  }
  if (*text != ':') fail("bad function in ", option);
  inject_countdown = parse_decimal(text + 1, option);
  inject_function = function;
  inject_kind = kind;
}

bool is_option(const char* word, char letter) {
  return word[0] == '/' && (word[1] == letter || word[1] == letter + 32) && word[2] == ':';
}

/// Leaves at most `paragraphs` free in one block for EXEC: sets them aside,
/// takes all the rest, then gives them back. The rest stays ours until DOS
/// frees it when we end.
void hold_memory_beyond(uint16_t paragraphs) {
  uint16_t largest = 0;
  int32_t aside = allocate_block(paragraphs, largest);
  if (aside < 0) fail("not that much memory free for /M:", "");
  allocate_block(0xFFFF, largest);
  int32_t rest = allocate_block(largest, largest);
  if (rest < 0) fail("can't hold the memory beyond /M:", "");
  free_block(static_cast<uint16_t>(aside));
}

bool same_name(const char* a, const char* b) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  while (*a != '\0' && fold(*a) == fold(*b)) ++a, ++b;
  return fold(*a) == fold(*b);
}

}  // namespace

int main(int, char**) {
  command_tail(tail);
  const char* cursor = tail;
  const char* rest = nullptr;
  while (is_blank(*cursor)) ++cursor;
  if (*cursor == '@') cursor = read_request(cursor + 1, rest);
  uint16_t limit = TIMEOUT_TICKS;
  uint16_t memory = 0;  // paragraphs for the program; 0: as DOS gives them
  for (;;) {
    if (!next_word(cursor, out_name, sizeof out_name)) fail(USAGE, "");
    if (is_option(out_name, 'T')) {
      limit = parse_count(out_name);
    } else if (is_option(out_name, 'M')) {
      memory = parse_count(out_name);
    } else if (is_option(out_name, 'B')) {
      parse_injection(out_name, 1);
    } else if (is_option(out_name, 'F')) {
      parse_injection(out_name, 2);
    } else if (is_option(out_name, 'E')) {
      parse_injection(out_name, 3);
    } else if (is_option(out_name, 'H')) {
      inject_first_handle = parse_count(out_name);
    } else {
      break;
    }
  }
  if (!next_word(cursor, err_name, sizeof err_name) ||
      !next_word(cursor, code_name, sizeof code_name) ||
      !next_word(cursor, program, sizeof program))
    fail(USAGE, "");
  // The program's own tail is the rest, from the blank after its name.
  if (rest == nullptr) rest = cursor;
  size_t rest_length = 0;
  while (rest[rest_length] != '\0') ++rest_length;
  if (rest_length > MAX_TAIL) fail("command tail too long", "");
  child_tail[0] = static_cast<char>(rest_length);
  for (size_t i = 0; i < rest_length; ++i) child_tail[1 + i] = rest[i];
  child_tail[1 + rest_length] = '\r';

  // EXEC needs free memory: give back all but our own image and stack.
  if (!resize_block(own_segment(), image_paragraphs())) fail("can't shrink memory", "");
  if (memory != 0) hold_memory_beyond(memory);

  bool combined = same_name(out_name, err_name);
  int32_t out_file = create_file(out_name);
  if (out_file < 0) fail("can't create ", out_name);
  int32_t err_file =
      combined ? duplicate_handle(static_cast<uint16_t>(out_file)) : create_file(err_name);
  if (err_file < 0) fail("can't create ", err_name);

  int32_t saved_out = duplicate_handle(1);
  int32_t saved_err = duplicate_handle(2);
  force_duplicate(static_cast<uint16_t>(out_file), 1);
  force_duplicate(static_cast<uint16_t>(err_file), 2);
  close_handle(static_cast<uint16_t>(out_file));
  close_handle(static_cast<uint16_t>(err_file));

  uint16_t segment = own_segment();
  for (size_t i = 1; i < 12; ++i) blank_fcb[i] = ' ';
  exec_block = {0,       near_offset(child_tail), segment, near_offset(blank_fcb),
                segment, near_offset(blank_fcb),  segment};

  watchdog_indos = indos_pointer();
  watchdog_old_vector = get_vector(0x08);
  watchdog_limit = limit;
  watchdog_ticks = 0;
  watchdog_fired = 0;
  set_vector(0x08, segment, near_offset(reinterpret_cast<const void*>(&watchdog_handler)));
  bool injecting = inject_kind != 0;
  if (injecting) {
    inject_old_vector = get_vector(0x21);
    set_vector(0x21, segment, near_offset(reinterpret_cast<const void*>(&inject_handler)));
  }
  watchdog_armed = 1;
  uint16_t exec_error = exec_program(program);
  watchdog_armed = 0;
  if (injecting)
    set_vector(0x21, static_cast<uint16_t>(inject_old_vector >> 16),
               static_cast<uint16_t>(inject_old_vector));
  set_vector(0x08, static_cast<uint16_t>(watchdog_old_vector >> 16),
             static_cast<uint16_t>(watchdog_old_vector));

  DosRegisters result{0x4D00, 0, 0, 0};
  if (exec_error == 0) call_dos(result);

  force_duplicate(static_cast<uint16_t>(saved_out), 1);
  force_duplicate(static_cast<uint16_t>(saved_err), 2);
  close_handle(static_cast<uint16_t>(saved_out));
  close_handle(static_cast<uint16_t>(saved_err));

  char line[32];
  char number[12];
  size_t used = 0;
  auto append = [&](const char* text) {
    while (*text != '\0') line[used++] = *text++;
  };
  uint8_t status = 255;
  if (exec_error != 0) {
    append("EXEC ");
    append(decimal(exec_error, number));
  } else if (watchdog_fired) {
    append("TIMEOUT");
  } else {
    status = static_cast<uint8_t>(result.ax);
    append(decimal(status, number));
    append(" ");
    append(decimal(result.ax >> 8, number));
  }
  append("\r\n");
  int32_t code_file = create_file(code_name);
  if (code_file < 0) fail("can't create ", code_name);
  write_handle(static_cast<uint16_t>(code_file), line, used);
  close_handle(static_cast<uint16_t>(code_file));
  exit_with(status);
}
