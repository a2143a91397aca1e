//===-- tarvo_model.h - what a tarvo run should do, written plainly -------===//
//
// The fuzz targets hold the converter against this model. It is written from
// the rules, with the C++ library and without a thought for size or speed, so
// that it shares no code and no shortcut with the converter itself.
//===----------------------------------------------------------------------===//
#ifndef TESTS_FUZZ_TARVO_MODEL_H
#define TESTS_FUZZ_TARVO_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvo_model {

using Bytes = std::vector<uint8_t>;

/// The longest name the converter keeps: PATH_MAX less its NUL.
constexpr size_t NAME_LENGTH_MAX = 4095;

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string lowered(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

/// The arguments after the program's name, as scanned by the Linux rules.
/// A scan without a name is no usage error here; the run makes it one.
struct Scan {
  bool usage_error = false;
  bool info_mode = false;
  bool has_load_segment = false;  // -S, --segment, /S
  uint16_t load_segment = 0;
  std::vector<std::string> names;  // whole arguments
  std::string bad_option;          // a usage error for a bad value: the option
};

/// A load segment's value: an optional colon, then one to four hexadecimal
/// digits.
inline bool read_segment(std::string value, uint16_t* segment) {
  if (!value.empty() && value[0] == ':') value.erase(0, 1);
  if (value.empty() || value.size() > 4) return false;
  uint32_t result = 0;
  for (char c : value) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    result = result * 16 + static_cast<uint32_t>(digit);
  }
  *segment = static_cast<uint16_t>(result);
  return true;
}

inline Scan scan(const std::vector<std::string>& arguments) {
  Scan result;
  bool names_only = false;
  auto segment = [&](const std::string& option, const std::string& value) {
    if (read_segment(value, &result.load_segment)) {
      result.has_load_segment = true;
      return true;
    }
    result.usage_error = true;
    result.bad_option = option;
    return false;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) {  // names no file
      result.usage_error = true;
      return result;
    }
    bool name = names_only || argument == "-" || (argument[0] != '-' && argument[0] != '/');
    if (!name && argument == "--") {
      names_only = true;
      continue;
    }
    if (!name && argument[0] == '/') {
      // A DOS option only where no path can be meant.
      std::string word = lowered(argument);
      if (word == "/i" || word == "/info") {
        result.info_mode = true;
        continue;
      }
      if (word.size() >= 2 && word[1] == 's' && argument.find('/', 2) == std::string::npos) {
        if (!segment(argument.substr(0, 2), argument.substr(2))) return result;
        continue;
      }
      name = true;
    }
    if (name) {
      if (result.names.size() == 2) {
        result.usage_error = true;
        return result;
      }
      result.names.push_back(argument);
      continue;
    }
    if (argument == "-I" || argument == "-i" || argument == "--info") {
      result.info_mode = true;
    } else if (argument[1] == 'S' || argument[1] == 's') {
      std::string value = argument.substr(2);
      if (value.empty() && i + 1 < arguments.size()) value = arguments[++i];
      if (!segment(argument.substr(0, 2), value)) return result;
    } else if (argument.rfind("--segment=", 0) == 0) {
      if (!segment("--segment", argument.substr(10))) return result;
    } else if (argument == "--segment") {
      if (!segment("--segment", "")) return result;
    } else {
      result.usage_error = true;
      return result;
    }
  }
  return result;
}

/// Where the extension of a name starts: the last dot of its last
/// component, not the component's first character; npos when none. A name
/// ending in '/' is a folder: npos, and it takes none either.
inline size_t extension_at(const std::string& name) {
  size_t base = name.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > base ? dot : std::string::npos;
}

struct Names {
  std::string input;
  std::string output;
};

/// Both names derived from the scan, as given; either may be too long.
inline Names derive(const Scan& line) {
  Names names;
  names.input = line.names.empty() ? "" : line.names[0];
  bool folder = !names.input.empty() && names.input.back() == '/';
  if (!folder && extension_at(names.input) == std::string::npos) names.input += ".exe";
  // Without an outfile, the infile as typed takes the output's rules: the
  // same as its derived name but for an empty infile, whose derived ".exe"
  // is a hidden file's name with no extension.
  names.output = line.names.size() > 1 ? line.names[1] : line.names.empty() ? "" : line.names[0];
  if (!names.output.empty() && names.output.back() == '/') return names;
  size_t dot = extension_at(names.output);
  if (dot == std::string::npos) {
    names.output += ".com";
  } else if (lowered(names.output.substr(dot)) == ".exe") {
    // ".com", each letter in the case of the one it replaces.
    std::string com = ".com";
    for (size_t i = 1; i < 4; ++i)
      if (names.output[dot + i] != lower(names.output[dot + i])) com[i] = upper(com[i]);
    names.output = names.output.substr(0, dot) + com;
  }
  return names;
}

/// The last component of a name.
inline std::string base_name(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

/// True when the output is named as a COM file: its extension is ".com" in
/// any case.
inline bool names_com_file(const std::string& name) {
  size_t dot = extension_at(name);
  return dot != std::string::npos && lowered(name.substr(dot)) == ".com";
}

/// The fourteen header fields, from the start of a file of at least 28 bytes.
struct Header {
  uint16_t word(size_t index) const {
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
  }
  uint16_t last_page_bytes() const { return word(1); }
  uint16_t page_count() const { return word(2); }
  uint16_t relocation_count() const { return word(3); }
  uint16_t header_paragraphs() const { return word(4); }
  uint16_t initial_ss() const { return word(7); }
  uint16_t initial_sp() const { return word(8); }
  uint16_t initial_ip() const { return word(10); }
  uint16_t initial_cs() const { return word(11); }
  bool has_signature() const { return bytes[0] == 'M' && bytes[1] == 'Z'; }

  uint32_t header_bytes() const { return uint32_t{header_paragraphs()} * 16; }
  uint32_t file_size() const {
    uint32_t last = last_page_bytes() == 0 ? 512 : last_page_bytes();
    uint32_t pages = static_cast<uint16_t>(page_count() - 1);
    return last + pages * 512;
  }
  uint32_t image_size() const { return file_size() - header_bytes(); }

  uint8_t bytes[28];
};

/// The header of a file of at least 28 bytes.
inline Header header_of(const Bytes& file) {
  Header h;
  for (size_t i = 0; i < 28; ++i) h.bytes[i] = file[i];
  return h;
}

/// Why the conversion checks refuse a header with the signature, in the
/// order they run; empty when it passes. The messages are the converter's.
inline std::optional<std::string> refusal(const Header& h, bool has_load_segment) {
  // Items are fixed up only for a given load segment, and only in a BIN
  // image (entry point 0).
  if (h.relocation_count() != 0 && (!has_load_segment || h.initial_ip() != 0))
    return "EXE has relocatable items";
  if (h.initial_ss() != 0 || h.initial_sp() != 0) return "EXE has stack segment";
  if (h.initial_cs() != 0) return "EXE has nonzero CS";
  if (h.initial_ip() != 0 && h.initial_ip() != 0x100) return "IP not 0 or 100H";
  if (h.image_size() > 65536) return "program exceeds 64K";
  return std::nullopt;
}

/// True when the file holds the whole image from the entry point on. A size
/// below the entry point wraps to nearly 4 GiB, which no file here holds:
/// such an image is refused as a short input, before anything is copied.
/// An empty image needs nothing of the file: it is never read, so where it
/// would start does not matter.
inline bool holds_image(const Bytes& file, const Header& h) {
  uint32_t count = h.image_size() - h.initial_ip();
  uint64_t end = uint64_t{h.header_bytes()} + h.initial_ip() + count;
  return count == 0 || end <= file.size();
}

/// Why the relocation items cannot be fixed up, when a load segment was
/// given and there are items: the table must be in the file, each item's
/// word inside the image.
inline std::optional<std::string> relocation_refusal(const Bytes& file, const Header& h) {
  uint32_t table = h.word(12);
  uint32_t count = h.relocation_count();
  if (uint64_t{table} + 4 * uint64_t{count} > file.size()) return "error reading EXE header";
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* item = &file[table + 4 * i];
    uint32_t at = uint32_t(item[2] | item[3] << 8) * 16 + uint32_t(item[0] | item[1] << 8);
    if (uint64_t{at} + 2 > h.image_size()) return "relocation item outside image";
  }
  return std::nullopt;
}

/// `image` with the load segment added to each item's word, item after item
/// in table order, each on the whole image.
inline void fix_up(Bytes& image, const Bytes& file, const Header& h, uint16_t segment) {
  uint32_t table = h.word(12);
  for (uint32_t i = 0; i < h.relocation_count(); ++i) {
    const uint8_t* item = &file[table + 4 * i];
    uint32_t at = uint32_t(item[2] | item[3] << 8) * 16 + uint32_t(item[0] | item[1] << 8);
    uint16_t word = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
    word = static_cast<uint16_t>(word + segment);
    image[at] = static_cast<uint8_t>(word);
    image[at + 1] = static_cast<uint8_t>(word >> 8);
  }
}

/// The memory image of a file that converts: the load image from its entry
/// point to its end.
inline Bytes image(const Bytes& file) {
  Header h = header_of(file);
  size_t from = size_t{h.header_bytes()} + h.initial_ip();
  size_t to = size_t{h.header_bytes()} + h.image_size();
  if (from == to) return Bytes{};
  return Bytes(file.begin() + static_cast<ptrdiff_t>(from),
               file.begin() + static_cast<ptrdiff_t>(to));
}

}  // namespace tarvo_model

#endif
