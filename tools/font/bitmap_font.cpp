// Turns one bitmap strike of an OpenType bitmap font (.otb: EBLC/EBDT
// tables, as Debian's fonts-terminus-otb ships) into C++ constant data: the
// printable ASCII characters, each a fixed cell of rows, one byte a row with
// the leftmost pixel in the top bit.
//
//   bitmap_font --namespace text --name terminus_16 --strike 16
//               --header out.hpp --source out.cpp /usr/share/fonts/.../terminus-normal.otb
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "bitmap_font: " << message << "\n";
  std::exit(1);
}

// Big-endian reads, each checked against the file's end.
class Bytes {
 public:
  explicit Bytes(std::vector<unsigned char> b) : b_(std::move(b)) {}
  std::uint32_t u8(std::size_t at) const { return need(at, 1), b_[at]; }
  std::uint32_t u16(std::size_t at) const { return need(at, 2), (u8(at) << 8) | u8(at + 1); }
  std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
  int s8(std::size_t at) const { return static_cast<int>(static_cast<std::int8_t>(u8(at))); }
  bool bit(std::size_t at, std::size_t bit_index) const {
    return ((u8(at + bit_index / 8) >> (7 - bit_index % 8)) & 1u) != 0;
  }

 private:
  void need(std::size_t at, std::size_t n) const {
    if (at > b_.size() || b_.size() - at < n) fail("the font file ends early");
  }
  std::vector<unsigned char> b_;
};

std::size_t table(const Bytes& f, const char* tag) {
  const std::uint32_t count = f.u16(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    bool same = true;
    for (std::size_t k = 0; k < 4; ++k) same = same && f.u8(rec + k) == std::uint8_t(tag[k]);
    if (same) return f.u32(rec + 8);
  }
  fail(std::string("no ") + tag + " table: not an OpenType bitmap font");
}

// The glyph of character `c` by the Unicode cmap's format 4 subtable; 0 if none.
std::uint32_t glyph_of(const Bytes& f, std::size_t cmap, std::uint32_t c) {
  const std::uint32_t n = f.u16(cmap + 2);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t platform = f.u16(cmap + 4 + 8 * i);
    const std::size_t sub = cmap + f.u32(cmap + 4 + 8 * i + 4);
    if ((platform != 0 && platform != 3) || f.u16(sub) != 4) continue;
    const std::uint32_t segs = f.u16(sub + 6) / 2;
    const std::size_t ends = sub + 14, starts = ends + 2 * segs + 2;
    const std::size_t deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
    for (std::uint32_t s = 0; s < segs; ++s) {
      if (c > f.u16(ends + 2 * s)) continue;
      const std::uint32_t start = f.u16(starts + 2 * s);
      if (c < start) return 0;
      const std::uint32_t delta = f.u16(deltas + 2 * s);
      const std::uint32_t range = f.u16(ranges + 2 * s);
      if (range == 0) return (c + delta) & 0xFFFFu;
      const std::uint32_t g = f.u16(ranges + 2 * s + range + 2 * (c - start));
      return g == 0 ? 0 : (g + delta) & 0xFFFFu;
    }
    return 0;
  }
  fail("no Unicode cmap of format 4");
}

struct Strike {
  int width = 0, height = 0;                    // the cell: advance, ascender + descender
  std::vector<std::vector<std::uint8_t>> rows;  // per character from ' ', `height` bytes
};

// Strike `ppem` of the font: its index subtables of constant metrics (format
// 2) with bit-aligned images (format 5), the form fonttosfnt-like tools write.
Strike strike_of(const Bytes& f, std::uint32_t ppem) {
  const std::size_t eblc = table(f, "EBLC"), ebdt = table(f, "EBDT"), cmap = table(f, "cmap");
  const std::uint32_t sizes = f.u32(eblc + 4);
  for (std::uint32_t i = 0; i < sizes; ++i) {
    const std::size_t size = eblc + 8 + 48 * i;
    if (f.u8(size + 45) != ppem || f.u8(size + 46) != 1) continue;
    const int ascender = f.s8(size + 16), descender = f.s8(size + 17);
    const std::size_t array = eblc + f.u32(size);
    const std::uint32_t subtables = f.u32(size + 8);
    Strike s;
    s.height = ascender - descender;
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) {
      const std::uint32_t g = glyph_of(f, cmap, c);
      if (g == 0) fail("character " + std::to_string(c) + " is missing from the font");
      bool found = false;
      for (std::uint32_t k = 0; k < subtables && !found; ++k) {
        const std::size_t entry = array + 8 * k;
        const std::uint32_t first = f.u16(entry), last = f.u16(entry + 2);
        if (g < first || g > last) continue;
        const std::size_t sub = array + f.u32(entry + 4);
        if (f.u16(sub) != 2 || f.u16(sub + 2) != 5) {
          fail("index format " + std::to_string(f.u16(sub)) + " / image format " +
               std::to_string(f.u16(sub + 2)) + " is not read");
        }
        const std::uint32_t image_size = f.u32(sub + 8);
        const int h = static_cast<int>(f.u8(sub + 12)), w = static_cast<int>(f.u8(sub + 13));
        const int bearing_x = f.s8(sub + 14), bearing_y = f.s8(sub + 15);
        const int advance = static_cast<int>(f.u8(sub + 16));
        if (s.width == 0) s.width = advance;
        if (advance != s.width || advance > 8) fail("not a fixed cell of at most 8 columns");
        const std::size_t image = ebdt + f.u32(sub + 4) + (g - first) * image_size;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(s.height), 0);
        for (int y = 0; y < h; ++y) {
          const int row = ascender - bearing_y + y;
          for (int x = 0; x < w; ++x) {
            const int col = bearing_x + x;
            if (!f.bit(image, static_cast<std::size_t>(y * w + x))) continue;
            if (row < 0 || row >= s.height || col < 0 || col >= s.width) {
              fail("character " + std::to_string(c) + " lies outside its cell");
            }
            rows[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(0x80u >> col);
          }
        }
        s.rows.push_back(rows);
        found = true;
      }
      if (!found) fail("character " + std::to_string(c) + " has no bitmap at this size");
    }
    return s;
  }
  fail("no one-bit strike of " + std::to_string(ppem) + " pixels");
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) fail(path + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  std::string ns, name, header, source, file;
  std::uint32_t ppem = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 < argc && (arg == "--namespace" || arg == "--name" || arg == "--header" ||
                         arg == "--source" || arg == "--strike")) {
      const std::string value = argv[++i];
      if (arg == "--strike") {
        ppem = static_cast<std::uint32_t>(std::stoul(value));
      } else {
        (arg == "--namespace" ? ns
         : arg == "--name"    ? name
         : arg == "--header"  ? header
                              : source) = value;
      }
    } else {
      file = arg;
    }
  }
  if (ns.empty() || name.empty() || header.empty() || source.empty() || file.empty() || ppem == 0)
    fail("--namespace, --name, --strike, --header, --source and a font file needed");
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file + ": cannot be read");
  const Bytes font{std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>())};
  const Strike s = strike_of(font, ppem);

  std::ostringstream h;
  h << "// Generated by bitmap_font from " << file.substr(file.find_last_of('/') + 1)
    << "; do not edit.\n#pragma once\n#include <array>\n#include <cstdint>\n\nnamespace " << ns
    << " {\n"
    << "inline constexpr int " << name << "_width = " << s.width << ";\n"
    << "inline constexpr int " << name << "_height = " << s.height << ";\n"
    << "// ' ' to '~', each " << s.height << " rows top down, the leftmost pixel the top bit.\n"
    << "extern const std::array<std::array<std::uint8_t, " << s.height << ">, " << s.rows.size()
    << "> " << name << ";\n}  // namespace " << ns << "\n";

  std::ostringstream c;
  c << "// Generated by bitmap_font; do not edit.\n#include \""
    << header.substr(header.find_last_of('/') + 1) << "\"\n\nnamespace " << ns << " {\n"
    << "const std::array<std::array<std::uint8_t, " << s.height << ">, " << s.rows.size() << "> "
    << name << " = {{\n";
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    c << "    {{";
    for (std::size_t r = 0; r < s.rows[i].size(); ++r) {
      c << (r ? "," : "") << static_cast<unsigned>(s.rows[i][r]);
    }
    c << "}},  // '" << (i + 0x20 == '\\' ? std::string("\\\\") : std::string(1, char(0x20 + i)))
      << "'\n";
  }
  c << "}};\n}  // namespace " << ns << "\n";
  write_file(header, h.str());
  write_file(source, c.str());
  return 0;
}
