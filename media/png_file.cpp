#include "media/png_file.hpp"

#include "media/whole_file.hpp"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace media {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Where a PNG goes: the file, and the first errno a write met. The errno is
// set while libpng writes and read after its longjmp, so it is volatile: a
// local changed between setjmp and longjmp is otherwise indeterminate, and
// clang's optimiser then reads the 0 it started with.
struct Sink {
  std::FILE* file;
  volatile int error = 0;
};

void write_data(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, sink->file) != size) {
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "write");
  }
}

void flush_data(png_structp png) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) != 0) {
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "write");
  }
}

// libpng's own messages go nowhere: the caller reports the failure once.
[[noreturn]] void quiet_error(png_structp png, png_const_charp /*message*/) {
  png_longjmp(png, 1);
}
void quiet_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// One PNG of `height` rows, row y at `row(y)`; `palette` is null for RGB
// (RGBA with `alpha`). `filters` is a set of PNG_FILTER_ flags, or -1 for
// libpng's own choice. Returns 0, or the errno of the write that failed (EIO
// when libpng failed).
template <typename Row>
int encode(std::FILE* f, int width, int height, Row row,
           const std::array<std::uint8_t, 768>* palette, int zlib_level, bool alpha = false,
           int filters = -1) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  Sink sink{f};
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.error != 0 ? sink.error : EIO;
  }
  png_set_write_fn(png, &sink, write_data, flush_data);
  if (zlib_level >= 0) png_set_compression_level(png, zlib_level);
  if (filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette != nullptr ? PNG_COLOR_TYPE_PALETTE
               : alpha            ? PNG_COLOR_TYPE_RGB_ALPHA
                                  : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) {
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
      colours[i] = {(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
    }
    png_set_PLTE(png, info, colours.data(), 256);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

// Row y of a picture of `row_bytes` per row.
auto rows_of(const std::uint8_t* pixels, int row_bytes) {
  return [pixels, row_bytes](int y) {
    return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes);
  };
}

// A picture of `bytes_per_pixel` per pixel from `pixels` (`size` bytes),
// checked whole and then written whole.
bool write_pixels(const std::string& path, int width, int height, const std::uint8_t* pixels,
                  std::size_t size, int bytes_per_pixel,
                  const std::array<std::uint8_t, 768>* palette, int zlib_level, bool alpha,
                  std::string* error) {
  if (width <= 0 || height <= 0 ||
      size != static_cast<std::size_t>(bytes_per_pixel * width * height)) {
    if (error != nullptr) *error = "not a whole picture";
    return false;
  }
  return write_whole(
      path,
      [&](std::FILE* f) {
        return encode(f, width, height, rows_of(pixels, bytes_per_pixel * width), palette,
                      zlib_level, alpha);
      },
      error);
}

}  // namespace

bool write_indexed_png(const std::string& path, const IndexedImage& image, int zlib_level,
                       std::string* error) {
  return write_pixels(path, image.width, image.height, image.pixels.data(), image.pixels.size(), 1,
                      &image.palette, zlib_level, false, error);
}

bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb, std::string* error) {
  return write_pixels(path, width, height, rgb.data(), rgb.size(), 3, nullptr, 9, false, error);
}

bool write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<std::uint8_t>& rgba, std::string* error) {
  return write_pixels(path, width, height, rgba.data(), rgba.size(), 4, nullptr, 9, true, error);
}

bool write_xrgb_png(const std::string& path, int width, int height, const std::uint32_t* pixels,
                    std::string* error) {
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    if (error != nullptr) *error = "not a whole picture";
    return false;
  }
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> line(3 * w);
  std::uint8_t* const out = line.data();
  const auto row = [pixels, w, out](int y) {
    const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t p = from[x];
      out[3 * x] = static_cast<std::uint8_t>(p >> 16);
      out[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
      out[3 * x + 2] = static_cast<std::uint8_t>(p);
    }
    return out;
  };
  // No filtering at the fastest level: libpng's choice of filter per row
  // costs four times the deflate, and flat panels pack as well without it.
  return write_whole(
      path,
      [&](std::FILE* f) {
        return encode(f, width, height, row, nullptr, 1, false, PNG_FILTER_NONE);
      },
      error);
}

// ---- the reusable encoder ------------------------------------------------------

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
               std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  put_u32(out, libdeflate_crc32(0, out.data() + type_at, size + 4));
}

}  // namespace

// Two deflaters of the fastest kind: zlib's level 1 is over twice as fast as
// libdeflate's on sparse pictures (a few shapes on a flat ground: long runs,
// few matches to look for), libdeflate's is faster and smaller on the busy
// ones. Both write a zlib stream.
struct IndexedPngEncoder::Deflater {
  libdeflate_compressor* compressor = nullptr;
  z_stream zlib{};
  bool zlib_ready = false;
};

IndexedPngEncoder::IndexedPngEncoder(int level) : deflater_(std::make_unique<Deflater>()) {
  deflater_->compressor = libdeflate_alloc_compressor(level);
  deflater_->zlib_ready =
      deflateInit2(&deflater_->zlib, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

IndexedPngEncoder::~IndexedPngEncoder() {
  libdeflate_free_compressor(deflater_->compressor);
  if (deflater_->zlib_ready) deflateEnd(&deflater_->zlib);
}

namespace {

// How many bytes differ from the byte before: few such steps make a sparse
// picture. Counted in blocks of 255 into bytes, so the loop vectorises.
std::size_t steps_in(const std::uint8_t* p, std::size_t size) {
  std::size_t steps = 0;
  for (std::size_t at = 1; at < size;) {
    const std::size_t end = std::min(size, at + 255);
    std::uint8_t block = 0;
    for (std::size_t k = at; k < end; ++k) {
      block = static_cast<std::uint8_t>(block + (p[k] != p[k - 1] ? 1 : 0));
    }
    steps += block;
    at = end;
  }
  return steps;
}

}  // namespace

bool IndexedPngEncoder::compress(int width, int height, const std::uint8_t* pixels) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  rows_.resize((w + 1) * h);
  for (std::size_t y = 0; y < h; ++y) {
    rows_[y * (w + 1)] = 0;  // filter type None: palette indices gain nothing from prediction
    std::memcpy(rows_.data() + y * (w + 1) + 1, pixels + y * w, w);
  }
  // One IDAT chunk. The output buffer only grows: shrinking it to the
  // compressed size would have it refilled with zeros for every frame.
  // Sparse: under one step in ten bytes, where zlib measured faster on the
  // show's frames.
  Deflater& d = *deflater_;
  const bool sparse = d.zlib_ready && steps_in(pixels, w * h) * 10 < w * h;
  std::size_t made = 0;
  if (sparse) {
    z_stream& z = d.zlib;
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(rows_.size()));
    if (deflated_.size() < bound) deflated_.resize(bound);
    if (deflateReset(&z) != Z_OK) return false;
    z.next_in = rows_.data();
    z.avail_in = static_cast<uInt>(rows_.size());
    z.next_out = deflated_.data();
    z.avail_out = static_cast<uInt>(bound);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
    made = z.total_out;
  } else {
    const std::size_t bound = libdeflate_zlib_compress_bound(d.compressor, rows_.size());
    if (deflated_.size() < bound) deflated_.resize(bound);
    made =
        libdeflate_zlib_compress(d.compressor, rows_.data(), rows_.size(), deflated_.data(), bound);
  }
  if (made == 0) return false;
  idat_.clear();
  put_chunk(idat_, "IDAT", deflated_.data(), made);
  width_ = width;
  height_ = height;
  pixels_.assign(pixels, pixels + w * h);
  return true;
}

const std::vector<std::uint8_t>& IndexedPngEncoder::encode(
    int width, int height, const std::uint8_t* pixels,
    const std::array<std::uint8_t, 768>& palette) {
  file_.clear();
  if (deflater_->compressor == nullptr || width <= 0 || height <= 0) return file_;
  const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool same = width == width_ && height == height_ && !idat_.empty() &&
                    std::memcmp(pixels_.data(), pixels, size) == 0;
  if (!same && !compress(width, height, pixels)) {
    idat_.clear();
    width_ = height_ = 0;
    return file_;
  }
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file_.insert(file_.end(), signature, signature + 8);
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // Width, height, 8 bits, palette colour, deflate, standard filtering, no interlace.
  const std::uint8_t header[13] = {static_cast<std::uint8_t>(w >> 24),
                                   static_cast<std::uint8_t>(w >> 16),
                                   static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(w),
                                   static_cast<std::uint8_t>(h >> 24),
                                   static_cast<std::uint8_t>(h >> 16),
                                   static_cast<std::uint8_t>(h >> 8),
                                   static_cast<std::uint8_t>(h),
                                   8,
                                   PNG_COLOR_TYPE_PALETTE,
                                   0,
                                   0,
                                   0};
  put_chunk(file_, "IHDR", header, sizeof header);
  put_chunk(file_, "PLTE", palette.data(), palette.size());
  file_.insert(file_.end(), idat_.begin(), idat_.end());
  put_chunk(file_, "IEND", nullptr, 0);
  return file_;
}

namespace {

// Where the rows of a picture being read go: row y at first + y * stride.
struct RowsTo {
  std::uint8_t* first = nullptr;  // null: the picture is not of the kind wanted
  std::size_t stride = 0;
  int height = 0;
};

// Reads a PNG; `accept` looks at its header, makes room for the pixels and
// says where the rows go. False if the file is missing, damaged or refused.
template <typename Accept>
bool read_png(const std::string& path, Accept accept) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  const RowsTo rows = accept(png, info);
  if (rows.first == nullptr) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (int y = 0; y < rows.height; ++y) {
    png_read_row(png, rows.first + static_cast<std::size_t>(y) * rows.stride, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedImage& image) {
  return read_png(path, [&](png_structp png, png_infop info) {
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8) {
      return RowsTo{};
    }
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    image.palette.fill(0);
    for (int i = 0; i < count && i < 256; ++i) {
      image.palette[3 * static_cast<std::size_t>(i)] = colours[i].red;
      image.palette[3 * static_cast<std::size_t>(i) + 1] = colours[i].green;
      image.palette[3 * static_cast<std::size_t>(i) + 2] = colours[i].blue;
    }
    image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 0);
    return RowsTo{image.pixels.data(), static_cast<std::size_t>(image.width), image.height};
  });
}

bool read_rgb_png(const std::string& path, int& width, int& height,
                  std::vector<std::uint8_t>& rgb) {
  return read_png(path, [&](png_structp png, png_infop info) {
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
      return RowsTo{};
    }
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t row = 3 * static_cast<std::size_t>(width);
    rgb.assign(row * static_cast<std::size_t>(height), 0);
    return RowsTo{rgb.data(), row, height};
  });
}

}  // namespace media
