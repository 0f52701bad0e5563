#pragma once

#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What --video writes, chosen by the file name's ending (in any case): a
// YUV4MPEG2 stream as it is (standard output, .y4m or any other name), or a
// file that ffmpeg encodes from it.
enum class VideoFormat { y4m, mp4, webm, gif };
VideoFormat video_format_for(std::string_view path);

// The encoded picture's size: a whole multiple of 320 x 240 (4:3), so that
// nearest-neighbour scaling keeps every column the same width.
struct VideoSize {
  int width = 1280;
  int height = 960;
  bool operator==(const VideoSize&) const = default;
};
inline constexpr int max_video_multiple = 8;
// `WxH`; false with the reason in `error`.
bool parse_video_size(std::string_view text, VideoSize& size, std::string& error);

// A GIF clip keeps every second refresh it is given: GIF delays are whole
// hundredths of a second and browsers stretch any under two, so 70.086
// frames a second cannot play as they are; at 35.043 the delays are two and
// three hundredths, which keep the clip's length.
inline constexpr int gif_refresh_step = 2;

// ffmpeg's arguments for encoding the stream on its standard input into
// `output` (a path, taken as a file name whatever it looks like).
std::vector<std::string> encoder_arguments(VideoFormat format, VideoSize size,
                                           const std::string& output);

// How long the encoder may make no progress, taking no frame while the run
// writes one, or writing nothing after the last: then it is stopped.
inline constexpr int encoder_patience = 10;
// Once the run is interrupted the encoder has this many seconds to finish.
inline constexpr int interrupted_patience = 10;

// ffmpeg as a child process writing a new hidden file beside the video's
// path, renamed into place once the encode has ended well and the file holds
// every frame it was given (ffprobe counts them). The child leads a process
// group of its own, so a Ctrl+C at the terminal reaches the run, which ends
// its stream, and not the encoder, which then finishes the file; the whole
// group goes when the encoder ends or is stopped, whatever it started.
class EncoderChild {
 public:
  EncoderChild();
  EncoderChild(const EncoderChild&) = delete;
  EncoderChild& operator=(const EncoderChild&) = delete;
  // A child still running is stopped and its file removed.
  ~EncoderChild();

  // Starts ffmpeg, found on the PATH (ffprobe must be there too); false with
  // the failure line (without the program's name).
  bool start(const std::string& path, VideoFormat format, VideoSize size, std::string& error);
  // The run starts: the temporaries an earlier run killed while encoding
  // left beside the path go.
  void begin();
  // The write end of the encoder's input, handed over once: the caller closes it.
  int take_input();

  // After the input is closed, `frames` frames given: waits for the encoder,
  // checks the file and puts it in place. Returns the reason of a failure
  // (the file is removed), or an empty string.
  std::string finish(std::uint64_t frames);
  // The encoder's input failed (it closed it, or ended): stops it, removes
  // its file, and returns why it stopped, for the message.
  std::string why_it_stopped();
  // The run never started, had nothing to encode, or its stream failed:
  // stops the encoder and removes its file.
  void abandon();

  // For messages: 'path'.
  const std::string& description() const { return description_; }

 private:
  // What the child's end says: empty for a clean exit.
  std::string ending(int status) const;
  std::string last_said() const;
  // The number of frames ffprobe counts in the file; false with the reason.
  bool count_frames(std::uint64_t& frames, std::string& why) const;

  pid_t pid_ = -1;
  int input_ = -1;
  std::string path_;
  std::string temporary_;
  std::string description_;
  struct Said;  // the tail of the encoder's standard error, read as it comes
  std::unique_ptr<Said> said_;
};

}  // namespace host
