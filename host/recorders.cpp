#include "host/recorders.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace host {

namespace {

// Large enough that a refresh line or a video frame rarely meets a flush.
constexpr std::size_t stream_buffer_size = std::size_t{1} << 18;

// Fast deflate: frames are written as they come, and level 1 still packs
// flat pixel art well.
constexpr int frame_png_level = 1;

constexpr std::size_t plane_size = platform::screen_width * platform::screen_height;
constexpr char frame_tag[] = "FRAME\n";
constexpr std::size_t frame_tag_size = sizeof frame_tag - 1;

// The fields a refresh line and an exit line share: what the frame shows and
// the traffic since the previous line.
void format_display_fields(char* out, std::size_t size, const platform::Frame& f) {
  std::snprintf(out, size,
                "\"start\": %u, \"offset\": %u, \"chain4\": %s, \"dac_writes\": %" PRIu32
                ", \"mem_writes\": %" PRIu32 ", \"port_writes\": %" PRIu32,
                unsigned{f.start}, unsigned{f.offset}, f.chain4 ? "true" : "false", f.dac_writes,
                f.mem_writes, f.port_writes);
}

}  // namespace

// ---- OutputStream -----------------------------------------------------------

OutputStream::~OutputStream() {
  if (file_ == nullptr) return;
  if (owned_) {
    std::fclose(file_);
  } else {
    std::fflush(file_);
  }
}

bool OutputStream::open(const std::string& path, std::string& error) {
  if (path == "-") {
    file_ = stdout;
    owned_ = false;
    description_ = "standard output";
  } else {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      error = std::strerror(errno);
      return false;
    }
    owned_ = true;
    description_ = "'" + path + "'";
  }
  // Standard output outlives this object, so its buffer must too.
  static char stdout_buffer[stream_buffer_size];
  char* buffer = stdout_buffer;
  if (owned_) {
    buffer_ = std::make_unique<char[]>(stream_buffer_size);
    buffer = buffer_.get();
  }
  std::setvbuf(file_, buffer, _IOFBF, stream_buffer_size);
  return true;
}

bool OutputStream::write(const void* data, std::size_t size) {
  if (std::fwrite(data, 1, size, file_) == size) return true;
  errno_ = errno;
  return false;
}

bool OutputStream::flush() {
  if (std::fflush(file_) == 0) return true;
  errno_ = errno;
  return false;
}

std::string OutputStream::last_error() const {
  return errno_ != 0 ? std::strerror(errno_) : "write error";
}

// ---- record folder ----------------------------------------------------------

std::string prepare_record_dir(const std::string& dir) {
  const auto failure = [&](const std::string& why) {
    return "cannot write to the record folder '" + dir + "' (" + why +
           "); choose a folder you can write to";
  };
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return failure(ec.message());
  if (!std::filesystem::is_directory(dir, ec)) return failure("not a folder");
  const std::string probe = dir + "/.probe-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (f == nullptr) return failure(std::strerror(errno));
  std::fclose(f);
  std::remove(probe.c_str());
  return {};
}

// ---- PNG frames -------------------------------------------------------------

void frame_to_image(const platform::Frame& f, IndexedImage& image) {
  image.width = platform::screen_width;
  image.height = platform::screen_height;
  image.pixels.assign(f.pixels.begin(), f.pixels.end());
  image.palette = dac_to_8bit(f.dac);
}

PngRecorder::PngRecorder(std::string dir, FrameSet frames)
    : dir_(std::move(dir)), frames_(std::move(frames)) {
  image_.pixels.reserve(plane_size);
  path_.reserve(dir_.size() + 32);
}

bool PngRecorder::save(const platform::Frame& f, const std::string& path) {
  frame_to_image(f, image_);
  if (write_indexed_png(path, image_, frame_png_level)) return true;
  failed_ = true;
  error_ = "cannot write '" + path + "'; check that the record folder is writable and has space";
  return false;
}

void PngRecorder::frame(const platform::Frame& f) {
  if (failed_ || !frames_.contains(f.refresh)) return;
  char name[24];
  std::snprintf(name, sizeof name, "/%06" PRIu32 ".png", f.refresh);
  path_.assign(dir_).append(name);
  if (!save(f, path_)) throw HostFailure(error_);
}

void PngRecorder::program_end(const platform::Frame& last, int /*exit_code*/) {
  if (failed_) return;
  save(last, dir_ + "/final.png");
}

// ---- video ------------------------------------------------------------------

Yuv rgb_to_yuv(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  const int r = r8, g = g8, b = b8;
  // BT.601 with 8 fractional bits; >> on negatives is arithmetic in C++20.
  const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  const int cb = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  const int cr = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
  return {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(cb),
          static_cast<std::uint8_t>(cr)};
}

VideoRecorder::VideoRecorder(std::unique_ptr<OutputStream> out)
    : out_(std::move(out)), record_(frame_tag_size + 3 * plane_size) {
  std::memcpy(record_.data(), frame_tag, frame_tag_size);
  if (!out_->write(header, std::strlen(header))) fail();
}

void VideoRecorder::fail() {
  failed_ = true;
  error_ = "cannot write the video to " + out_->description() + " (" + out_->last_error() + ")";
}

void VideoRecorder::frame(const platform::Frame& f) {
  if (failed_) throw HostFailure(error_);
  std::array<Yuv, 256> lut;
  for (std::size_t i = 0; i < lut.size(); ++i) {
    lut[i] = rgb_to_yuv(dac_to_8bit(f.dac[3 * i]), dac_to_8bit(f.dac[3 * i + 1]),
                        dac_to_8bit(f.dac[3 * i + 2]));
  }
  std::uint8_t* y = record_.data() + frame_tag_size;
  std::uint8_t* cb = y + plane_size;
  std::uint8_t* cr = cb + plane_size;
  for (std::size_t i = 0; i < plane_size; ++i) {
    const Yuv c = lut[f.pixels[i]];
    y[i] = c.y;
    cb[i] = c.cb;
    cr[i] = c.cr;
  }
  if (!out_->write(record_.data(), record_.size())) {
    fail();
    throw HostFailure(error_);
  }
}

void VideoRecorder::program_end(const platform::Frame& /*last*/, int /*exit_code*/) {
  // The stream holds displayed refreshes only; the settled display after the
  // program is not one of them.
  if (!failed_ && !out_->flush()) fail();
}

// ---- trace ------------------------------------------------------------------

TraceRecorder::TraceRecorder(std::unique_ptr<OutputStream> out) : out_(std::move(out)) {}

void TraceRecorder::fail() {
  failed_ = true;
  error_ = "cannot write the trace to " + out_->description() + " (" + out_->last_error() + ")";
}

void TraceRecorder::put(const char* line, int length) {
  if (!failed_ && !out_->write(line, static_cast<std::size_t>(length))) fail();
}

void TraceRecorder::frame(const platform::Frame& f) {
  if (failed_) throw HostFailure(error_);
  char fields[192];
  format_display_fields(fields, sizeof fields, f);
  char line[256];
  const int n =
      std::snprintf(line, sizeof line, "{\"refresh\": %" PRIu32 ", \"time_us\": %" PRIu64 ", %s}\n",
                    f.refresh, f.time_ns / 1000, fields);
  put(line, n);
  if (failed_) throw HostFailure(error_);
}

void TraceRecorder::mode_set(std::uint64_t time_ns) {
  if (failed_) throw HostFailure(error_);
  char line[64];
  // Mode 13h is the only mode the BIOS model sets.
  const int n = std::snprintf(line, sizeof line, "{\"mode\": 19, \"time_us\": %" PRIu64 "}\n",
                              time_ns / 1000);
  put(line, n);
  if (failed_) throw HostFailure(error_);
}

void TraceRecorder::program_end(const platform::Frame& last, int exit_code) {
  if (failed_) return;
  // The final frame shows the work done since the last retrace: its traffic
  // belongs in the trace too, so that the counts sum to the whole run.
  char fields[192];
  format_display_fields(fields, sizeof fields, last);
  char line[384];
  const std::string name = program_.empty() ? "" : "\"program\": \"" + program_ + "\", ";
  const int n =
      std::snprintf(line, sizeof line,
                    "{%s\"exit\": %d, \"refresh\": %" PRIu32 ", \"time_us\": %" PRIu64 ", %s}\n",
                    name.c_str(), exit_code, last.refresh, last.time_ns / 1000, fields);
  put(line, n);
  if (!failed_ && !out_->flush()) fail();
}

void TraceRecorder::show_end(int status, std::uint32_t refresh, std::uint64_t time_ns) {
  if (failed_) return;
  char line[96];
  const int n = std::snprintf(
      line, sizeof line, "{\"exit\": %d, \"refresh\": %" PRIu32 ", \"time_us\": %" PRIu64 "}\n",
      status, refresh, time_ns / 1000);
  put(line, n);
  if (!failed_ && !out_->flush()) fail();
}

}  // namespace host
