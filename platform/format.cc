//===-- format.cc - the one printf-style formatter of both programs -------===//
#include "platform/format.h"

#include "platform/ratio.h"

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

  void pad(char fill, size_t count) {
    // One small block reused: no buffer sized by the width.
    char block[16];
    for (char& c : block) c = fill;
    while (count > 0) {
      size_t piece = count < sizeof block ? count : sizeof block;
      put(block, piece);
      count -= piece;
    }
  }

  size_t written() const { return written_; }

 private:
  const Sink& sink_;
  size_t written_ = 0;
};

// Writes the digits of value backwards, ending just before `end`; returns the
// first digit. Ten digits at most (2^32 - 1 in decimal).
char* unsigned_digits(uint32_t value, unsigned base, bool upper, char* end) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = end;
  do {
    *--p = digits[value % base];
    value /= base;
  } while (value != 0);
  return p;
}

// Writes one field: prefix (sign or 0x), then body, padded to the width.
void emit_field(Writer& out, const Directive& d, const char* prefix,
                size_t prefix_length, const char* body, size_t body_length) {
  size_t length = prefix_length + body_length;
  size_t padding = d.width > length ? d.width - length : 0;
  if (d.left_align) {
    out.put(prefix, prefix_length);
    out.put(body, body_length);
    out.pad(' ', padding);
  } else if (d.zero_pad) {
    out.put(prefix, prefix_length);
    out.pad('0', padding);
    out.put(body, body_length);
  } else {
    out.pad(' ', padding);
    out.put(prefix, prefix_length);
    out.put(body, body_length);
  }
}

void emit_integer(Writer& out, const Directive& d, va_list& args) {
  char buffer[12];
  char* end = buffer + sizeof buffer;
  const char* prefix = "";
  size_t prefix_length = 0;
  uint32_t magnitude;
  unsigned base = 10;
  if (d.conversion == 'd') {
    int32_t value = d.is_long ? va_arg(args, int32_t) : va_arg(args, int);
    magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
      magnitude = 0u - magnitude;
      prefix = "-";
      prefix_length = 1;
    }
  } else {
    magnitude = d.is_long ? va_arg(args, uint32_t) : va_arg(args, unsigned);
    if (d.conversion != 'u') base = 16;
    if (d.alternate && base == 16 && magnitude != 0) {
      prefix = d.conversion == 'X' ? "0X" : "0x";
      prefix_length = 2;
    }
  }
  char* first = unsigned_digits(magnitude, base, d.conversion == 'X', end);
  emit_field(out, d, prefix, prefix_length, first,
             static_cast<size_t>(end - first));
}

void emit_string(Writer& out, const Directive& d, const char* text) {
  if (text == nullptr) text = "";
  size_t length = 0;
  while (text[length] != '\0') ++length;
  Directive plain = d;
  plain.zero_pad = false;
  emit_field(out, plain, "", 0, text, length);
}

void emit_ratio(Writer& out, const Directive& d, const Ratio* ratio) {
  char text[RATIO_TEXT_MAX];
  size_t length = format_ratio(ratio->dividend, ratio->divisor, text);
  emit_field(out, d, "", 0, text, length);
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
      if (d.is_long || format_ratio == nullptr) return nullptr;
      break;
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
  va_list rest;
  va_copy(rest, args);
  const char* p = format;
  while (*p != '\0') {
    const char* literal = p;
    while (*p != '\0' && *p != '%') ++p;
    out.put(literal, static_cast<size_t>(p - literal));
    if (*p == '\0') break;
    Directive d;
    const char* after = parse_directive(p + 1, d);
    if (after == nullptr) {
      // Unknown: write the '%' and go on with the text after it.
      out.put(p, 1);
      ++p;
      continue;
    }
    switch (d.conversion) {
      case '%': out.put("%", 1); break;
      case 's': emit_string(out, d, va_arg(rest, const char*)); break;
      case 'f': emit_ratio(out, d, va_arg(rest, const Ratio*)); break;
      default: emit_integer(out, d, rest); break;
    }
    p = after;
  }
  va_end(rest);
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
