//===-- format.cc - the one printf-style formatter of both programs -------===//
#include "platform/format.h"

#include "platform/limits.h"
#include "platform/ratio.h"
#include "platform/text.h"

namespace platform {

// Weak, both: a program that prints no ratio is linked without ratio.cc and
// saves its code; links_format_ratio then keeps this definition, false, and
// "%f" is not a directive it knows. A flag rather than format_ratio's null
// address: link-time optimisation sees which definition the link keeps and
// drops the "%f" branch too, where a weak address stayed a test at run time.
[[gnu::weak]] char* format_ratio(uint32_t dividend, uint32_t divisor, char* end);
[[gnu::weak]] bool links_format_ratio = false;

namespace {

// The flags of a directive, a bit each, in a byte: the DOS build sets and
// tests a byte in memory in fewer bytes than a 32-bit word.
constexpr uint8_t LEFT_ALIGN = 1;
constexpr uint8_t ZERO_PAD = 2;
constexpr uint8_t ALTERNATE = 4;

// Every byte the formatter makes goes out through put or pad. Always
// inline: a call through the sink takes hardly more bytes than a call to put.
[[gnu::always_inline]] inline void put(const Sink& sink, const char* bytes, size_t count) {
  sink.write(sink.context, bytes, count);
}

// A character at a time, out of line: a field pads in three places, and
// small code matters more here than a write per padding character.
[[gnu::noinline]] void pad(const Sink& sink, char fill, size_t count) {
  while (count-- > 0) put(sink, &fill, 1);
}

}  // namespace

void vformat(const Sink& sink, const char* format, va_list args) {
  const char* p = format;
  for (;;) {
    const char* literal = p;
    while (*p != '\0' && *p != '%') ++p;
    put(sink, literal, static_cast<size_t>(p - literal));
    if (*p == '\0') break;

    // The directive: flags, width, 'l', conversion.
    const char* directive = p++;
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
    size_t width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      // Widths in our own format strings are small; cap rather than overflow.
      if (width < FORMAT_WIDTH_MAX) width = width * 10 + static_cast<size_t>(*p - '0');
    }
    bool is_long = *p == 'l';
    if (is_long) ++p;
    char conversion = *p++;

    // Every directive but "%%" is one field: a prefix (sign or 0x) and a
    // body. Numbers are written backwards from the end of `text`, which has
    // room for the longest body: a ratio, or 2^32 - 1 in decimal.
    char prefix[2];
    uint8_t prefix_length = 0;  // a byte, like the flags: it is 2 at most
    char text[RATIO_TEXT_MAX];
    char* end = text + sizeof text;
    const char* body = end;
    size_t body_length;
    if (conversion == 'd' || conversion == 'u' || conversion == 'x' || conversion == 'X') {
      // 'l' changes nothing: int is 32 bits on both platforms.
      static_assert(sizeof(int) == sizeof(int32_t));
      uint32_t magnitude;
      uint32_t base = 10;
      if (conversion == 'd') {
        int32_t value = va_arg(args, int32_t);
        magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
          magnitude = 0u - magnitude;
          prefix[prefix_length++] = '-';
        }
      } else {
        magnitude = va_arg(args, uint32_t);
        if (conversion != 'u') {
          base = 16;
          if ((flags & ALTERNATE) != 0 && magnitude != 0) {
            prefix[prefix_length++] = '0';
            prefix[prefix_length++] = conversion;
          }
        }
      }
      char* first = end;
      do {
        uint32_t digit = magnitude % base;
        magnitude /= base;
        // Bit 5 makes the letters lower case and leaves the digits alone;
        // only 'X' lacks it.
        *--first = static_cast<char>("0123456789ABCDEF"[digit] | (conversion & 0x20));
      } while (magnitude != 0);
      body = first;
    } else if (!is_long && conversion == 's') {
      body = va_arg(args, const char*);
      if (body == nullptr) body = "";
      end = const_cast<char*>(body) + text_length(body);
      flags &= static_cast<uint8_t>(~ZERO_PAD);
    } else if (!is_long && conversion == 'f' && links_format_ratio) {
      const Ratio* ratio = va_arg(args, const Ratio*);
      body = format_ratio(ratio->dividend, ratio->divisor, end);
    } else {
      // "%%" writes its '%'; an unknown directive writes its '%' and goes on
      // with the text after it.
      put(sink, directive, 1);
      if (conversion != '%' || is_long) p = directive + 1;
      continue;
    }
    body_length = static_cast<size_t>(end - body);

    // Blanks go before the field, or after it when it is left-aligned; zeros
    // go between the prefix and the body.
    size_t length = prefix_length + body_length;
    size_t padding = width > length ? width - length : 0;
    unsigned placing = flags & (LEFT_ALIGN | ZERO_PAD);
    pad(sink, ' ', placing == 0 ? padding : 0);
    put(sink, prefix, prefix_length);
    pad(sink, '0', placing == ZERO_PAD ? padding : 0);
    put(sink, body, body_length);
    pad(sink, ' ', (placing & LEFT_ALIGN) != 0 ? padding : 0);
  }
}

namespace {

struct BufferTarget {
  char* buffer;
  size_t size;
  size_t used;
};

void write_to_buffer(void* context, const char* bytes, size_t count) {
  auto* target = static_cast<BufferTarget*>(context);
  for (size_t i = 0; i < count; ++i) {
    if (target->used + 1 < target->size) target->buffer[target->used] = bytes[i];
    ++target->used;
  }
}

}  // namespace

size_t format_to_buffer(char* buffer, size_t size, const char* format, ...) {
  BufferTarget target{buffer, size, 0};
  Sink sink{write_to_buffer, &target};
  va_list args;
  va_start(args, format);
  vformat(sink, format, args);
  va_end(args);
  if (size > 0) buffer[target.used < size ? target.used : size - 1] = '\0';
  return target.used;
}

}  // namespace platform
