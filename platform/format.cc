//===-- format.cc - the one printf-style formatter of both programs -------===//
#include "platform/format.h"

#include "platform/limits.h"
#include "platform/text.h"

namespace platform {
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
    // room for the longest: 2^32 - 1 in decimal.
    char prefix[2];
    uint8_t prefix_length = 0;  // a byte, like the flags: it is 2 at most
    char text[10];              // "4294967295"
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

}  // namespace platform
