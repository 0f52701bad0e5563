#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/whole_file.hpp"

namespace media {

// An 8-bit indexed picture with a 256-entry palette of 8-bit R, G, B.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;         // width * height indices, rows top down
  std::array<std::uint8_t, 768> palette{};  // 8-bit components
};

// Writes `image` as an 8-bit indexed PNG. The file appears whole or not at
// all: it is written under a new temporary name nobody can guess (never
// through a link left in the folder) and renamed. Returns false (and leaves
// no file) when it cannot be written, with the system's reason in `error` if
// given. `zlib_level` 0..9 trades size for speed; -1 is zlib's default.
bool write_indexed_png(const std::string& path, const IndexedImage& image, int zlib_level = -1,
                       std::string* error = nullptr);

// Encodes 8-bit indexed pictures one after another with one libdeflate
// compressor kept across them, each picture's rows unfiltered and compressed
// whole into one IDAT chunk: libdeflate at its fastest level takes less time
// than zlib's and packs tighter. A picture whose pixels equal the previous
// one's reuses its compressed data, so a fade costs only a new palette.
class IndexedPngEncoder {
 public:
  // `level`: libdeflate's 1 (fastest) to 12 (smallest).
  explicit IndexedPngEncoder(int level);
  ~IndexedPngEncoder();
  IndexedPngEncoder(const IndexedPngEncoder&) = delete;
  IndexedPngEncoder& operator=(const IndexedPngEncoder&) = delete;

  // The whole file of `height` rows of `width` indices; empty on failure.
  const std::vector<std::uint8_t>& encode(int width, int height, const std::uint8_t* pixels,
                                          const std::array<std::uint8_t, 768>& palette);

 private:
  bool compress(int width, int height, const std::uint8_t* pixels);

  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;    // of the picture last compressed
  std::vector<std::uint8_t> rows_;      // each row behind its filter-type byte
  std::vector<std::uint8_t> deflated_;  // room for the compressed rows
  std::vector<std::uint8_t> idat_;      // its IDAT chunk, whole
  std::vector<std::uint8_t> file_;
};

// Writes 8-bit RGB pixels (3 bytes each, rows top down), whole or not at all.
bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb, std::string* error = nullptr);

// Writes `width` x `height` pixels of 0x00RRGGBB (rows top down) as an 8-bit
// RGB PNG, whole or not at all, made for speed over size: the fastest
// deflate and no filtering, for pictures written as a run goes.
bool write_xrgb_png(const std::string& path, int width, int height, const std::uint32_t* pixels,
                    std::string* error = nullptr);

// Writes 8-bit RGBA pixels (4 bytes each, alpha not premultiplied), whole or not at all.
bool write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<std::uint8_t>& rgba, std::string* error = nullptr);

// Reads an 8-bit indexed PNG; false if the file is missing or not of that kind.
bool read_indexed_png(const std::string& path, IndexedImage& image);
// Reads an 8-bit RGB PNG into 3 bytes per pixel; false if the file is missing
// or not of that kind.
bool read_rgb_png(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);

}  // namespace media
