// Runs programs headless and writes, for each, one PNG of evenly spaced frames
// with their refresh numbers, so the show can be seen without building it.
//
//   contact_sheet <program> <sheet.png>
//   contact_sheet --all <folder>          writes <folder>/<program>.png for every program
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/png_file.hpp"
#include "platform/dac.hpp"
#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "tools/contact_sheet/sheet_font.hpp"

namespace {

constexpr int columns = 4;
constexpr int rows = 3;
constexpr int tile_width = 320;
constexpr int tile_height = 240;  // 200 rows shown 1.2 times taller, as on the monitor
constexpr int gap = 6;
constexpr int header = 22;
// Four tiles and five gaps across give 4 * 320 + 5 * 6 = 1310 pixels; three rows, four gaps and
// the header give 22 + 3 * 240 + 4 * 6 = 766 down.
constexpr int sheet_width = columns * tile_width + (columns + 1) * gap;
constexpr int sheet_height = header + rows * tile_height + (rows + 1) * gap;

struct Shot {
  std::uint32_t refresh;
  std::array<std::uint8_t, 64000> pixels;
  std::array<std::uint8_t, 768> dac;
};

// Keeps every displayed frame and the display the program leaves behind.
class Keeper : public platform::FrameSink {
 public:
  void frame(const platform::Frame& f) override { keep(f); }
  // The closing display becomes one more shot, so the last index is what the program left on
  // screen.
  void program_end(const platform::Frame& last, int) override { keep(last); }
  std::vector<std::unique_ptr<Shot>> shots;

 private:
  void keep(const platform::Frame& f) {
    // Every frame is kept because the spacing of the tiles depends on the total, known only after
    // the run. A shot is about 64 KB, so each sits on the heap and a growing vector moves pointers
    // alone.
    shots.push_back(std::make_unique<Shot>(Shot{f.refresh, f.pixels, f.dac}));
  }
};

class Sheet {
 public:
  // Grey 18 everywhere at first; what no tile or text covers, such as the gaps, keeps it.
  Sheet() : rgb_(static_cast<std::size_t>(3 * sheet_width * sheet_height), 18) {}

  void put(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // All drawing ends here, so a long title or label is cut at the sheet's edge instead of
    // writing outside the buffer.
    if (x < 0 || y < 0 || x >= sheet_width || y >= sheet_height) return;
    const auto i = static_cast<std::size_t>(3 * (y * sheet_width + x));
    rgb_[i] = r;
    rgb_[i + 1] = g;
    rgb_[i + 2] = b;
  }
  void fill(int x, int y, int w, int h, std::uint8_t v) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) put(i, j, v, v, v);
    }
  }
  // Upper-case text at `scale` pixels per font cell, in the project's bitmap font.
  void text(int x, int y, std::string_view s, int scale, std::uint8_t v) {
    std::string upper(s);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    sheet::draw_text(upper, x, y, scale,
                     [&](int rx, int ry, int w, int h) { fill(rx, ry, w, h, v); });
  }
  void tile(int x, int y, const Shot& shot) {
    for (int ty = 0; ty < tile_height; ++ty) {
      // 240 rows drawn from 200: ty 0 to 6 reads rows 0, 0, 1, 2, 3, 4, 5, so one row in five is
      // doubled, and ty 239 reads row 199.
      const int sy = ty * 200 / tile_height;
      for (int tx = 0; tx < tile_width; ++tx) {
        // A pixel is an index into this shot's own DAC, three bytes a colour; index 255 starts at
        // byte 765, the last triple of 768.
        const std::size_t c = 3u * shot.pixels[static_cast<std::size_t>(320 * sy + tx)];
        put(x + tx, y + ty, platform::dac_to_8bit(shot.dac[c]),
            platform::dac_to_8bit(shot.dac[c + 1]), platform::dac_to_8bit(shot.dac[c + 2]));
      }
    }
    const std::string label = std::to_string(shot.refresh);
    // The black box grows by 8 pixels a digit to keep the number readable over any picture: "1234"
    // gets 36 by 14.
    fill(x, y + tile_height - 14, 8 * static_cast<int>(label.size()) + 4, 14, 0);
    text(x + 3, y + tile_height - 12, label, 2, 230);
  }
  bool save(const std::string& path) const {
    return media::write_rgb_png(path, sheet_width, sheet_height, rgb_);
  }

 private:
  std::vector<std::uint8_t> rgb_;
};

bool make_sheet(const programs::CatalogEntry& program, const std::string& path) {
  auto pc = std::make_unique<platform::Pc>();
  Keeper keeper;
  // The sink has to be attached before the run, or the first frames would be missed.
  pc->add_sink(keeper);
  platform::run_program(*pc, program.entry);
  const std::size_t n = keeper.shots.size();
  Sheet sheet;
  sheet.text(gap, 5,
             std::string(program.name) + "  " + std::to_string(pc->refresh_count()) + " refreshes",
             3, 235);
  for (int k = 0; k < columns * rows; ++k) {
    // Evenly spaced from the first frame to the display left at the end.
    const std::size_t i = static_cast<std::size_t>(k) * (n - 1) / (columns * rows - 1);
    sheet.tile(gap + (k % columns) * (tile_width + gap),
               header + gap + (k / columns) * (tile_height + gap), *keeper.shots[i]);
  }
  if (!sheet.save(path)) {
    std::fprintf(stderr, "contact_sheet: cannot write '%s'\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: contact_sheet <program> <sheet.png> | --all <folder>\n");
    return 2;
  }
  const std::string what = argv[1];
  const std::string where = argv[2];
  bool ok = true;
  bool found = false;
  for (const programs::CatalogEntry& p : programs::catalog()) {
    if (what == "--all") {
      // make_sheet stands left of the && so that one failed sheet does not stop the rest, while ok
      // still remembers the failure.
      ok = make_sheet(p, where + "/" + p.name + ".png") && ok;
      found = true;
    } else if (what == p.name) {
      ok = make_sheet(p, where);
      found = true;
    }
  }
  if (!found) {
    std::fprintf(stderr, "contact_sheet: no program '%s'\n", what.c_str());
    return 2;
  }
  // Status 1 means a sheet could not be written; 2 is kept for wrong usage or an unknown program.
  return ok ? 0 : 1;
}
