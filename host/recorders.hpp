#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.hpp"
#include "host/video_encoder.hpp"
#include "inspect/inspector.hpp"
#include "media/png_file.hpp"
#include "platform/frame.hpp"
#include "session/course_length.hpp"

namespace host {

// A recorder could not write: the run stops, and the process exits 2 with
// this line (without the program's name).
struct HostFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A buffered output: standard output for "-"; a pipe, a FIFO, a socket or a
// device written as it is, a live stream; or a regular file, written under a
// new temporary name beside it (media::create_beside) and put in its place by
// close_whole() once whole, so that the name holds the earlier file or the
// whole new one, never a part. Opening changes nothing that exists, and a run
// that fails leaves the name as it found it.
class OutputStream {
 public:
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  // A temporary not put in place goes.
  ~OutputStream();

  // Opens for writing; false with the system's reason in `error`. With
  // `check_only` only the checks are made and no file is written (an encoder
  // writes it): same_file() still works.
  bool open(const std::string& path, std::string& error, bool check_only = false);
  bool is_open() const { return identified_; }
  // Writes to `fd`, the input of a child, closing it at the end; `description`
  // names it in messages. A write that makes no progress for `patience`
  // seconds fails. Its reader going away raises no SIGPIPE: that is the
  // child's failure, not a reader of the run's output leaving.
  void adopt(int fd, std::string description, int patience);
  // Whether both reach the same file (device and inode, or one folder and
  // name for a file yet to be made), whatever their names. Two names of the
  // null device do not count: nothing written there is kept.
  bool same_file(const OutputStream& other) const;
  // The run starts: the temporaries an earlier run killed while writing left
  // beside the name go.
  void begin();
  // The run never started: nothing is left.
  void discard();

  // False once anything failed to reach the output.
  bool write(const void* data, std::size_t size);
  bool flush();
  // The stream is whole: flushed, and a file made beside its name takes the
  // name. False with the reason in last_error().
  bool close_whole();
  // After a failure: a file made beside its name goes; the name keeps what it held.
  void give_up();

  // For messages: 'path' or standard output.
  const std::string& description() const { return description_; }
  // The system's reason for the last failure.
  std::string last_error() const;
  // The reader of a pipe went away (EPIPE): nobody is left to tell.
  bool reader_gone() const;
  // A pipe, a socket or a terminal: someone may be reading as it is written.
  bool live() const { return live_; }
  // A child's input that took nothing for its patience.
  bool took_nothing() const { return took_nothing_; }
  // A terminal, which is no place for binary.
  bool terminal() const { return terminal_; }
  // Written beside its name, to take it at the end.
  bool whole_file() const { return !temporary_.empty(); }

 private:
  bool drain();

  int fd_ = -1;
  bool owned_ = false;
  bool identified_ = false;
  bool null_device_ = false;
  bool live_ = false;
  bool terminal_ = false;
  bool child_input_ = false;
  int patience_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::string new_name_;   // for a file yet to be made: its name in the folder device_:inode_
  std::string target_;     // the name a whole file takes
  std::string temporary_;  // where it is written meanwhile
  std::string description_;
  int errno_ = 0;
  std::string stalled_;  // why a write that made no progress was given up
  bool took_nothing_ = false;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// A folder for pictures (--record, --inspect), made if missing and checked by
// writing a file in it. Folders it made go again with discard() if the run
// never starts.
class RecordDir {
 public:
  RecordDir() = default;
  RecordDir(const RecordDir&) = delete;
  RecordDir& operator=(const RecordDir&) = delete;
  // Returns the failure line (without the program's name), naming the folder
  // as `what`, or an empty string when the folder is fine.
  std::string prepare(const std::string& dir, std::string_view what = "record folder");
  void discard();
  // Whether both name one folder (device and inode), whatever their names.
  bool same_folder(const RecordDir& other) const;
  // Whether `path` names a picture the folder gets (NNNNNN.png, final.png).
  bool gets(const std::string& path) const;
  // The run's first picture, `kept`, is whole: the pictures an earlier run
  // left under the run's own names (NNNNNN.png up to `last`, the run's
  // length, and final.png) and the temporaries of one that was killed go, so
  // that the folder holds this run's pictures only. Any other file stays.
  // Returns the failure line, if any.
  std::string clear_earlier_run(std::string_view kept, std::uint32_t last);

 private:
  std::string path_;
  std::vector<std::string> created_;  // deepest last
  bool prepared_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Called with a recorder's first whole picture's name (000001.png,
// final.png); returns a failure line, or an empty string.
using FirstPicture = std::function<std::string(std::string_view name)>;

// The length of `entry`'s course, waited for in short steps (so that Ctrl+C
// is not held up) for a few seconds at most: nothing when it is still unknown.
std::optional<session::CourseLength> course_when_known(session::CourseLengths& courses,
                                                       platform::ProgramEntry entry);

// Quotes a text for a JSON string.
std::string json_string(std::string_view text);

// --record: DIR/NNNNNN.png for each chosen refresh, DIR/final.png at the end.
class PngRecorder : public platform::FrameSink {
 public:
  PngRecorder(std::string dir, FrameSet frames);
  bool wants_pixels(std::uint32_t refresh) const override {
    return !failed_ && frames_.contains(refresh);
  }
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  // Told once, when the first picture is whole.
  void set_first_picture(FirstPicture told) { first_picture_ = std::move(told); }
  // Set when a picture could not be written.
  const std::string& error() const { return error_; }

 private:
  bool save(const platform::Frame& f, const std::string& name);

  std::string dir_;
  FrameSet frames_;
  FirstPicture first_picture_;
  media::IndexedPngEncoder encoder_;
  std::string path_;
  std::string error_;
  bool failed_ = false;
};

// --inspect: the inspector's view as DIR/NNNNNN.png (RGB) for each chosen
// refresh, DIR/final.png at the end. The inspector follows every refresh,
// chosen or not: its timeline needs them all.
class InspectRecorder : public platform::FrameSink {
 public:
  // `vga` is the adapter the frames come from; it outlives the recorder.
  // The player follows its inspector (session::Player::follow): the
  // programs, their lengths and the seeks.
  InspectRecorder(const platform::Vga& vga, std::string dir, FrameSet frames);
  bool wants_pixels(std::uint32_t refresh) const override {
    return !failed_ && frames_.contains(refresh);
  }
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  inspect::Inspector& inspector() { return inspector_; }
  // Told once, when the first picture is whole.
  void set_first_picture(FirstPicture told) { first_picture_ = std::move(told); }
  // Set when a picture could not be written.
  const std::string& error() const { return error_; }

 private:
  bool save(const platform::Frame& f, const std::string& name);

  inspect::Inspector inspector_;
  std::string dir_;
  FrameSet frames_;
  FirstPicture first_picture_;
  std::string path_;
  std::string error_;
  bool failed_ = false;
};

// Builds an indexed picture of a frame: its pixels and its DAC as 8-bit colours.
void frame_to_image(const platform::Frame& f, media::IndexedImage& image);

// --video: a YUV4MPEG2 stream of the chosen displayed frames, 4:4:4, BT.601
// limited range; or, for an encoder child, that stream or the frames as RGB,
// every `step`th chosen frame, the encoder finishing the file at the end. A
// video given no frames is not made.
class VideoRecorder : public platform::FrameSink {
 public:
  static constexpr const char* header = "YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C444\n";
  enum class Stream { y4m, rgb };

  explicit VideoRecorder(std::unique_ptr<OutputStream> out, FrameSet frames = {});
  // Into `encoder`'s input.
  VideoRecorder(std::unique_ptr<EncoderChild> encoder, FrameSet frames, Stream stream, int step);
  bool wants_pixels(std::uint32_t refresh) const override {
    return !failed_ && frames_.contains(refresh) && chosen_ % step_ == 0;
  }
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  // Whether the program now playing is the run's last: its end finishes the
  // encoded file, so that the trace's exit line can tell how that went.
  void set_last_program(bool last) { last_program_ = last; }
  // Ends the stream and puts the file in place (once; later calls do nothing).
  void finish();
  const std::string& error() const { return error_; }
  bool reader_gone() const { return failed_ && !encoder_ && out_ && out_->reader_gone(); }
  // Finished with no frame to hold, so no file was made.
  bool made_nothing() const { return made_nothing_; }

 private:
  void fail();
  void put_rgb(const platform::Frame& f);
  void put_yuv(const platform::Frame& f);

  std::unique_ptr<OutputStream> out_;
  std::unique_ptr<EncoderChild> encoder_;
  FrameSet frames_;
  Stream stream_ = Stream::y4m;
  std::uint32_t step_ = 1;
  std::string described_;      // the video's path, for messages
  std::uint32_t chosen_ = 0;   // chosen refreshes met so far
  std::uint64_t written_ = 0;  // frames in the stream
  bool last_program_ = true;
  bool finished_ = false;
  bool made_nothing_ = false;
  std::vector<std::uint8_t> record_;  // "FRAME\n" and the three planes, or the RGB pixels
  // What record_ shows.
  std::array<std::uint8_t, platform::screen_width * platform::screen_height> last_pixels_{};
  std::array<std::uint8_t, 768> last_dac_{};
  bool have_last_ = false;
  std::string error_;
  bool failed_ = false;
};

// The YUV of an 8-bit RGB colour, BT.601 limited range (Y 16..235, C 16..240).
struct Yuv {
  std::uint8_t y, cb, cr;
};
Yuv rgb_to_yuv(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// How a run ends as the trace's exit lines tell it: the status, and the line of
// the host failure that decided it, if one did.
struct Ending {
  int status = 0;
  std::string failure;
};

// --trace: one JSON line per refresh and per mode set, and a final exit line.
class TraceRecorder : public platform::FrameSink {
 public:
  explicit TraceRecorder(std::unique_ptr<OutputStream> out);
  // Asked at each exit line how the run ends for a program's exit code, so a
  // host failure (a picture or the video not written) shows in the trace.
  void set_ending(std::function<Ending(int exit_code)> ending) { ending_ = std::move(ending); }
  // A refresh line says what the frame shows, not the picture itself.
  bool wants_pixels(std::uint32_t /*refresh*/) const override { return false; }
  void frame(const platform::Frame& f) override;
  void mode_set(std::uint64_t time_ns) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  // In a show of several programs each program's exit line names it, and the
  // show's own exit line comes last.
  void program_started(std::string name) { program_ = std::move(name); }
  void show_end(int status, std::uint32_t refresh, std::uint64_t time_ns);
  // In a show: the program now playing is left for another (`to` is "next" or
  // "previous") at this refresh; its end line follows.
  void program_skipped(const char* to, std::uint32_t refresh, std::uint64_t time_ns);
  // At refresh `from` the program playing goes to refresh `to`; the refresh
  // lines after it go on from to + 1.
  void sought(std::uint32_t from, std::uint32_t to);
  // After the last exit line: the trace takes its file's name.
  void finish();
  const std::string& error() const { return error_; }
  bool reader_gone() const { return failed_ && out_->reader_gone(); }

 private:
  void put(const char* line, int length);
  void put_exit_line(const std::string& head, int exit_code, const std::string& fields);
  void fail();
  // After each refresh line: to a live reader at once, and to standard
  // output at least once a second of wall time, so that a reader never waits
  // long for the next line. A file made whole at the end is written as its
  // buffer fills.
  void flush_now_and_then();

  std::unique_ptr<OutputStream> out_;
  std::chrono::steady_clock::time_point last_flush_ = std::chrono::steady_clock::now();
  std::function<Ending(int)> ending_;
  std::string program_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace host
