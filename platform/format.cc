//===-- format.cc - the one printf-style formatter of both programs -------===//
//
// Each directive goes through three steps: read_directive reads its flags,
// width and conversion; convert_number or convert_text makes its field, a
// prefix and a body; write_field pads the field to its width and writes it.
//===----------------------------------------------------------------------===//
#include "platform/format.h"

#include "platform/code_size.h"
#include "platform/limits.h"
#include "platform/text.h"

namespace platform {
namespace {

// The flags of a directive, a bit each; a byte holds them, for size.
constexpr uint8_t LEFT_ALIGN = 1;
constexpr uint8_t ZERO_PAD = 2;
constexpr uint8_t ALTERNATE = 4;

// A directive as the format spells it: '%', flags, width, 'l', conversion.
struct Directive {
  uint8_t flags;
  bool is_long;
  char conversion;
  uint16_t width;  // 16 bits wide, for size
};
static_assert(FORMAT_WIDTH_MAX * 10 + 9 <= UINT16_MAX, "a capped width grows by one more digit");

// What a directive prints before it is padded: a prefix (a sign or "0x")
// and a body. A number's digits go backwards from the end of `digits`,
// which has room for the longest, 2^32 - 1 in decimal.
struct Field {
  char prefix[2];
  uint8_t prefix_length;  // 2 at most; a byte wide, like the flags, for size
  const char* body;
  size_t body_length;
  char digits[10];  // "4294967295"
};

// Every byte the formatter makes goes out through put or pad. put is
// always inline, for size.
[[gnu::always_inline]] inline void put(const Sink& sink, const char* bytes, size_t count) {
  sink.write(sink.context, bytes, count);
}

// A character at a time: a field pads in three places, and small code
// matters more here than a write per padding character.
SIZE_NOINLINE void pad(const Sink& sink, char fill, size_t count) {
  while (count-- > 0) put(sink, &fill, 1);
}

// Reads the directive that starts after a '%' at `p`; returns the character
// after its conversion. A format that ends inside the directive has the
// terminator for its conversion, which no caller passes over.
const char* read_directive(const char* p, Directive& directive) {
  uint8_t flags = 0;
  for (;; ++p) {
    if (*p == '-')
      flags |= LEFT_ALIGN;
    else if (*p == '0')
      flags |= ZERO_PAD;
    else if (*p == '#')
      flags |= ALTERNATE;
    else
      break;
  }
  uint16_t width = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Widths in our own format strings are small; cap rather than overflow.
    if (width < FORMAT_WIDTH_MAX) width = static_cast<uint16_t>(width * 10 + (*p - '0'));
  }
  directive.flags = flags;
  directive.width = width;
  directive.is_long = *p == 'l';
  if (directive.is_long) ++p;
  directive.conversion = *p++;
  return p;
}

bool is_number(char conversion) {
  return conversion == 'd' || conversion == 'u' || conversion == 'x' || conversion == 'X';
}

// The field of %d, %u, %x or %X, whose prefix is empty so far. 'l' changes nothing: int is 32 bits
// on both platforms, and `value` is the argument's bits, signed or not.
void convert_number(const Directive& directive, uint32_t value, Field& field) {
  static_assert(sizeof(int) == sizeof(int32_t));
  char conversion = directive.conversion;
  uint32_t magnitude = value;
  uint32_t base = 10;
  if (conversion == 'd') {
    if (static_cast<int32_t>(value) < 0) {
      magnitude = 0u - value;
      field.prefix[field.prefix_length++] = '-';
    }
  } else if (conversion != 'u') {
    base = 16;
    if ((directive.flags & ALTERNATE) != 0 && magnitude != 0) {
      field.prefix[field.prefix_length++] = '0';
      field.prefix[field.prefix_length++] = conversion;
    }
  }
  char* end = field.digits + sizeof field.digits;
  char* first = end;
  do {
    uint32_t digit = magnitude % base;
    magnitude /= base;
    // Bit 5 makes the letters lower case and leaves the digits alone; only
    // 'X' lacks it.
    *--first = static_cast<char>("0123456789ABCDEF"[digit] | (conversion & 0x20));
  } while (magnitude != 0);
  field.body = first;
  field.body_length = static_cast<size_t>(end - first);
}

// The field of %s, whose prefix stays empty; a null pointer prints as an
// empty text.
void convert_text(const char* text, Field& field) {
  if (text == nullptr) text = "";
  field.body = text;
  field.body_length = text_length(text);
}

// Writes the field padded to the directive's width: blanks before it, or
// after it when it is left-aligned; zeros between the prefix and the body.
void write_field(const Sink& sink, const Directive& directive, const Field& field) {
  size_t length = field.prefix_length + field.body_length;
  size_t padding = directive.width > length ? directive.width - length : 0;
  unsigned placing = directive.flags & (LEFT_ALIGN | ZERO_PAD);
  pad(sink, ' ', placing == 0 ? padding : 0);
  put(sink, field.prefix, field.prefix_length);
  pad(sink, '0', placing == ZERO_PAD ? padding : 0);
  put(sink, field.body, field.body_length);
  pad(sink, ' ', (placing & LEFT_ALIGN) != 0 ? padding : 0);
}

}  // namespace

void vformat(const Sink& sink, const char* format, va_list args) {
  const char* p = format;
  for (;;) {
    const char* literal = p;
    while (*p != '\0' && *p != '%') ++p;
    put(sink, literal, static_cast<size_t>(p - literal));
    if (*p == '\0') break;

    const char* percent = p;
    Directive directive;
    p = read_directive(p + 1, directive);
    Field field;
    field.prefix_length = 0;
    if (is_number(directive.conversion)) {
      convert_number(directive, va_arg(args, uint32_t), field);
    } else if (directive.conversion == 's' && !directive.is_long) {
      convert_text(va_arg(args, const char*), field);
      directive.flags &= static_cast<uint8_t>(~ZERO_PAD);  // text pads with blanks
    } else {
      // "%%" writes its '%'; an unknown directive writes its '%' and goes on
      // with the text after it.
      put(sink, percent, 1);
      if (directive.conversion != '%' || directive.is_long) p = percent + 1;
      continue;
    }
    write_field(sink, directive, field);
  }
}

}  // namespace platform
