/*
 * Turns pixel buffers into 8-bit PNG files through libpng and reads paletted ones back. The three
 * writers differ only in the buffer size they demand and the colour type they ask for: each checks
 * its dimensions, then hands write_whole a lambda that calls encode on the open temporary file.
 * Reading goes straight to libpng and accepts nothing but 8-bit palette images, the kind
 * write_indexed_png makes. Failures of either library or file system come back as a plain false,
 * without a reason.
 */
#include "host/png_file.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace host {

namespace {

// Drops fclose's result, so a write error that shows only at closing would go unseen; write_whole
// flushes first for that reason.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One PNG of `height` rows of `row_bytes` each; `palette` is null for RGB
// (RGBA with `alpha`).
bool encode(std::FILE* f, int width, int height, const std::uint8_t* rows, std::size_t row_bytes,
            const std::array<std::uint8_t, 768>* palette, int zlib_level, bool alpha = false) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // With no error callbacks given, libpng reports a failure by jumping back here, so an error in
  // any later png_ call ends in this cleanup and false.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  // A negative level leaves libpng's own default in place.
  if (zlib_level >= 0) png_set_compression_level(png, zlib_level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette != nullptr ? PNG_COLOR_TYPE_PALETTE
               : alpha            ? PNG_COLOR_TYPE_RGB_ALPHA
                                  : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) {
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
      // The palette is flat red, green, blue triples: colour 2 comes from bytes 6, 7 and 8.
      colours[i] = {(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
    }
    png_set_PLTE(png, info, colours.data(), 256);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rows + static_cast<std::size_t>(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes under a temporary name and renames, so the file is whole or absent.
template <typename Encode>
bool write_whole(const std::string& path, Encode encode_into) {
  const std::string temporary = path + ".tmp";
  bool ok = false;
  {
    File f(std::fopen(temporary.c_str(), "wb"));
    if (!f) return false;
    ok = encode_into(f.get());
    // The flush stands left of && so that it runs even after a failed encode, and it brings out
    // errors such as a full disk before the rename.
    ok = (std::fflush(f.get()) == 0) && ok;
  }
  // The inner block has closed the file by now, so the rename moves finished contents.
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace

std::array<std::uint8_t, 768> dac_to_8bit(const std::array<std::uint8_t, 768>& dac) {
  std::array<std::uint8_t, 768> out{};
  // The inner call takes a single byte and so picks another overload; this is not recursion.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = dac_to_8bit(dac[i]);
  return out;
}

bool write_indexed_png(const std::string& path, const IndexedImage& image, int zlib_level) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width * image.height)) {
    return false;
  }
  return write_whole(path, [&](std::FILE* f) {
    return encode(f, image.width, image.height, image.pixels.data(),
                  static_cast<std::size_t>(image.width), &image.palette, zlib_level);
  });
}

bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb) {
  // Three bytes a pixel with no row padding: a 4 x 2 picture needs exactly 24 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(3 * width * height)) {
    return false;
  }
  return write_whole(path, [&](std::FILE* f) {
    return encode(f, width, height, rgb.data(), static_cast<std::size_t>(3 * width), nullptr, 9);
  });
}

bool write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<std::uint8_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(4 * width * height)) {
    return false;
  }
  return write_whole(path, [&](std::FILE* f) {
    return encode(f, width, height, rgba.data(), static_cast<std::size_t>(4 * width), nullptr, 9,
                  true);
  });
}

// On false the image may already hold the new size and some rows, so use it only after true.
bool read_indexed_png(const std::string& path, IndexedImage& image) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  // Checked before the image is touched, so a PNG of another kind leaves it as it was.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  // A file may carry fewer than 256 colours; the entries it lacks stay black.
  image.palette.fill(0);
  for (int i = 0; i < count && i < 256; ++i) {
    image.palette[3 * static_cast<std::size_t>(i)] = colours[i].red;
    image.palette[3 * static_cast<std::size_t>(i) + 1] = colours[i].green;
    image.palette[3 * static_cast<std::size_t>(i) + 2] = colours[i].blue;
  }
  // Sized before the rows are read, since libpng writes straight into this buffer, one byte a
  // pixel.
  image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, image.pixels.data() + static_cast<std::size_t>(y * image.width), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace host
