//===-- format.cc - the one printf-style formatter of both programs -------===//
#include "platform/format.h"

#include "platform/ratio.h"
#include "platform/text.h"

namespace platform {

// Weak: a program that prints no ratio is linked without ratio.cc and saves
// its code; the address is then null and "%f" is not a directive it knows.
[[gnu::weak]] size_t format_ratio(uint32_t dividend, uint32_t divisor,
                                  char* text);

namespace {

struct Directive {
  bool left_align = false;
  bool zero_pad = false;
  bool alternate = false;
  bool is_long = false;
  unsigned width = 0;
  char conversion = 0;
};

class Writer {
 public:
  explicit Writer(const Sink& sink) : sink_(sink) {}

  void put(const char* bytes, size_t count) {
    if (count == 0) return;
    sink_.write(sink_.context, bytes, count);
    written_ += count;
  }

  // A character at a time, out of line: emit_field pads in three places,
  // and small code matters more here than a write per padding character.
  [[gnu::noinline]] void pad(char fill, size_t count) {
    while (count-- > 0) put(&fill, 1);
  }

  size_t written() const { return written_; }

 private:
  const Sink& sink_;
  size_t written_ = 0;
};

// Writes one field: prefix (sign or 0x), then body, padded to the width.
// Blanks go before the field, or after it when it is left-aligned; zeros go
// between the prefix and the body.
void emit_field(Writer& out, const Directive& d, const char* prefix,
                const char* body, size_t body_length) {
  size_t prefix_length = text_length(prefix);
  size_t length = prefix_length + body_length;
  size_t padding = d.width > length ? d.width - length : 0;
  size_t blanks_before = 0, zeros = 0, blanks_after = 0;
  if (d.left_align) blanks_after = padding;
  else if (d.zero_pad) zeros = padding;
  else blanks_before = padding;
  out.pad(' ', blanks_before);
  out.put(prefix, prefix_length);
  out.pad('0', zeros);
  out.put(body, body_length);
  out.pad(' ', blanks_after);
}

// Reads one directive after its '%'; returns the character after it, or
// nullptr when the directive is not one this formatter knows.
const char* parse_directive(const char* p, Directive& d) {
  for (;; ++p) {
    if (*p == '-') d.left_align = true;
    else if (*p == '0') d.zero_pad = true;
    else if (*p == '#') d.alternate = true;
    else break;
  }
  while (*p >= '0' && *p <= '9') {
    unsigned digit = static_cast<unsigned>(*p++ - '0');
    // Widths in our own format strings are small; cap rather than overflow.
    if (d.width < 10000) d.width = d.width * 10 + digit;
  }
  if (*p == 'l') {
    d.is_long = true;
    ++p;
  }
  switch (*p) {
    case 'd': case 'u': case 'x': case 'X':
      break;
    case 'f':
      if (format_ratio == nullptr) return nullptr;
      [[fallthrough]];
    case 's': case '%':
      if (d.is_long) return nullptr;
      break;
    default:
      return nullptr;
  }
  d.conversion = *p;
  return p + 1;
}

}  // namespace

size_t vformat(const Sink& sink, const char* format, va_list args) {
  Writer out(sink);
  const char* p = format;
  while (*p != '\0') {
    const char* literal = p;
    while (*p != '\0' && *p != '%') ++p;
    out.put(literal, static_cast<size_t>(p - literal));
    if (*p == '\0') break;
    Directive d;
    const char* after = parse_directive(p + 1, d);
    if (after == nullptr || d.conversion == '%') {
      // "%%" writes its '%'; an unknown directive writes its '%' and goes on
      // with the text after it.
      out.put(p, 1);
      p = after == nullptr ? p + 1 : after;
      continue;
    }
    p = after;

    // Every other directive is one field: a prefix and a body.
    const char* prefix = "";
    const char* body;
    size_t body_length;
    // Room for the longest body: a ratio, or 2^32 - 1 in decimal.
    char text[RATIO_TEXT_MAX];
    char* end = text + sizeof text;
    if (d.conversion == 's') {
      body = va_arg(args, const char*);
      if (body == nullptr) body = "";
      body_length = text_length(body);
      d.zero_pad = false;
    } else if (d.conversion == 'f') {
      const Ratio* ratio = va_arg(args, const Ratio*);
      body = text;
      body_length = format_ratio(ratio->dividend, ratio->divisor, text);
    } else {
      uint32_t magnitude;
      unsigned base = 10;
      if (d.conversion == 'd') {
        int32_t value = d.is_long ? va_arg(args, int32_t) : va_arg(args, int);
        magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
          magnitude = 0u - magnitude;
          prefix = "-";
        }
      } else {
        magnitude = d.is_long ? va_arg(args, uint32_t) : va_arg(args, unsigned);
        if (d.conversion != 'u') {
          base = 16;
          if (d.alternate && magnitude != 0) prefix = d.conversion == 'X' ? "0X" : "0x";
        }
      }
      const char* digits = d.conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
      char* first = end;
      do {
        *--first = digits[magnitude % base];
        magnitude /= base;
      } while (magnitude != 0);
      body = first;
      body_length = static_cast<size_t>(end - first);
    }
    emit_field(out, d, prefix, body, body_length);
  }
  return out.written();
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
  size_t length = vformat(sink, format, args);
  va_end(args);
  if (size > 0) buffer[length < size ? length : size - 1] = '\0';
  return length;
}

}  // namespace platform
