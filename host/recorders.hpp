#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "host/png_file.hpp"
#include "platform/frame.hpp"

namespace host {

// A recorder could not write: the run stops, and the process exits 2 with
// this line (without the program's name).
struct HostFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A buffered output file, or standard output for "-".
class OutputStream {
 public:
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();

  // Opens for writing (truncating); false with the system's reason in `error`.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return file_ != nullptr; }
  // False once anything failed to reach the file.
  bool write(const void* data, std::size_t size);
  bool flush();
  // For messages: 'path' or standard output.
  const std::string& description() const { return description_; }
  // The system's reason for the last failure.
  std::string last_error() const;

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int errno_ = 0;
  std::string description_;
  std::unique_ptr<char[]> buffer_;
};

// Makes the record folder if it is missing and checks that a file can be
// written in it. Returns the failure line (without the program's name), or
// an empty string when the folder is fine.
std::string prepare_record_dir(const std::string& dir);

// --record: DIR/NNNNNN.png for each chosen refresh, DIR/final.png at the end.
class PngRecorder : public platform::FrameSink {
 public:
  PngRecorder(std::string dir, FrameSet frames);
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  // Set when the final picture could not be written.
  const std::string& error() const { return error_; }

 private:
  bool save(const platform::Frame& f, const std::string& path);

  std::string dir_;
  FrameSet frames_;
  IndexedImage image_;
  std::string path_;
  std::string error_;
  bool failed_ = false;
};

// Builds an indexed picture of a frame: its pixels and its DAC as 8-bit colours.
void frame_to_image(const platform::Frame& f, IndexedImage& image);

// --video: a YUV4MPEG2 stream of every displayed frame, 4:4:4, BT.601 limited range.
class VideoRecorder : public platform::FrameSink {
 public:
  static constexpr const char* header = "YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C444\n";

  explicit VideoRecorder(std::unique_ptr<OutputStream> out);
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  const std::string& error() const { return error_; }

 private:
  void fail();

  std::unique_ptr<OutputStream> out_;
  std::vector<std::uint8_t> record_;  // "FRAME\n" and the three planes
  std::string error_;
  bool failed_ = false;
};

// The YUV of an 8-bit RGB colour, BT.601 limited range (Y 16..235, C 16..240).
struct Yuv {
  std::uint8_t y, cb, cr;
};
Yuv rgb_to_yuv(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// --trace: one JSON line per refresh and per mode set, and a final exit line.
class TraceRecorder : public platform::FrameSink {
 public:
  explicit TraceRecorder(std::unique_ptr<OutputStream> out);
  void frame(const platform::Frame& f) override;
  void mode_set(std::uint64_t time_ns) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  // In a show of several programs each program's exit line names it, and the
  // show's own exit line comes last.
  void program_started(std::string name) { program_ = std::move(name); }
  void show_end(int status, std::uint32_t refresh, std::uint64_t time_ns);
  const std::string& error() const { return error_; }

 private:
  void put(const char* line, int length);
  void fail();

  std::unique_ptr<OutputStream> out_;
  std::string program_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace host
