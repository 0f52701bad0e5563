/*
 * Builds an ffmpeg command line from the wanted format and size, and runs ffmpeg as a child fed
 * through a pipe. Picture data goes down the pipe, and the encoder's messages collect in an
 * unnamed temporary file. The video grows under a temporary name and takes its real one by a
 * rename, only after ffmpeg exits with status 0. The order is start, take_input, closing that
 * descriptor, then finish. The failure paths after the temporary file is made, and the destructor,
 * go through abandon, which releases whatever the fields still hold.
 */
#include "host/video_encoder.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/interrupt.hpp"
#include "host/recorders.hpp"
#include "media/whole_file.hpp"

extern char** environ;

namespace host {

namespace {

// Only the path's letters are folded to lower case, so `ending` must be given in lower case:
// "CLIP.MP4" matches ".mp4".
bool ends_with(std::string_view path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  const std::string_view tail = path.substr(path.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != ending[i]) return false;
  }
  return true;
}

std::optional<int> parse_dimension(std::string_view text) {
  int value = 0;
  // from_chars would take a minus sign, so the first character must be a digit.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses a number too large for int, and anything left over, as in "640px".
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

VideoFormat video_format_for(std::string_view path) {
  if (ends_with(path, ".mp4")) return VideoFormat::mp4;
  if (ends_with(path, ".webm")) return VideoFormat::webm;
  if (ends_with(path, ".gif")) return VideoFormat::gif;
  return VideoFormat::y4m;
}

// `size` is written only on success, so a refused text leaves the caller's value as it was.
bool parse_video_size(std::string_view text, VideoSize& size, std::string& error) {
  const std::size_t x = text.find('x');
  const auto width = parse_dimension(text.substr(0, x));
  const auto height =
      x == std::string_view::npos ? std::nullopt : parse_dimension(text.substr(x + 1));
  // The empty cases come first, since the rest dereferences both. 1280x960 passes: 1280 / 320 is 4
  // and 4 * 240 is 960. 640x400 fails, as 2 * 240 is 480. A width of 0 divides evenly and is
  // caught by the test for less than 1.
  if (!width || !height || *width % 320 != 0 || *width / 320 < 1 ||
      *width / 320 > max_video_multiple || *height != *width / 320 * 240) {
    error = "give a whole multiple of 320x240 up to 2560x1920, such as 640x480 or 1280x960";
    return false;
  }
  size = {*width, *height};
  return true;
}

std::vector<std::string> encoder_arguments(VideoFormat format, VideoSize size,
                                           const std::string& output) {
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
  // Nearest-neighbour keeps the pixels sharp; square pixels, since the size
  // is 4:3 already.
  const std::string scale = "scale=" + std::to_string(size.width) + ":" +
                            std::to_string(size.height) + ":flags=neighbor,setsar=1";
  if (format == VideoFormat::gif) {
    // RGB as the DAC shows it, so that each frame's palette is its own colours exactly.
    const std::string rate = std::to_string(70086 / gif_refresh_step) + "/1000";
    // Raw video has no header, so pixel format, size and rate must stand before -i. The rate is
    // 70086 / 2 = 35043, given as "35043/1000". The split sends each frame both to the palette
    // maker and to the filter that applies the palette.
    a.insert(a.end(), {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", "320x200",
                       "-framerate", rate, "-i", "pipe:0", "-vf",
                       scale + ",split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0:"
                               "stats_mode=single[p];[b][p]paletteuse=new=1:dither=none",
                       "-loop", "0", "-f", "gif"});
  } else {
    // 4:2:0 with BT.601's matrix and limited range tagged, as the stream is
    // converted: a player would otherwise take BT.709 and shift the colours.
    a.insert(a.end(), {"-f", "yuv4mpegpipe", "-i", "pipe:0", "-vf", scale + ",format=yuv420p",
                       "-colorspace", "smpte170m", "-color_primaries", "bt709", "-color_trc",
                       "iec61966-2-1", "-color_range", "tv"});
    // Both branches name the container with -f, so it does not hang on how the output file is
    // called.
    if (format == VideoFormat::mp4) {
      a.insert(a.end(), {"-c:v", "libx264", "-crf", "16", "-movflags", "+faststart", "-f", "mp4"});
    } else {
      // VP9's realtime speed: several times faster than its "good" one, for a
      // file about half as large again; flat pixel art needs no more.
      a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "realtime",
                         "-cpu-used", "8", "-row-mt", "1", "-f", "webm"});
    }
  }
  // "file:" so that no name is read as another protocol or a device.
  a.insert(a.end(), {"-y", "file:" + output});
  return a;
}

EncoderChild::~EncoderChild() {
  abandon();
}

// Call it only while no encoder is held, since the fields are overwritten without being released.
bool EncoderChild::start(const std::string& path, VideoFormat format, VideoSize size,
                         std::string& error) {
  path_ = path;
  description_ = "'" + path + "'";
  // Made here, so that nothing else is in its place when ffmpeg writes it.
  const int made = media::create_beside(path, temporary_);
  if (made < 0) {
    error = "cannot open the video file '" + path + "' (" + std::strerror(errno) +
            "); choose a path you can write to";
    temporary_.clear();
    return false;
  }
  ::close(made);
  // A file rather than a pipe: ffmpeg can't block on messages that nobody reads while it runs.
  said_ = std::tmpfile();
  int input[2] = {-1, -1};
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and never see it end. The parent closes its read end after the spawn, so writing to a
  // dead encoder fails instead of blocking.
  if (said_ == nullptr || ::pipe2(input, O_CLOEXEC) != 0) {
    error = std::string("cannot start ffmpeg for the video (") + std::strerror(errno) + ")";
    abandon();
    return false;
  }
  input_ = input[1];

  // The output already exists as an empty file, hence the -y among the arguments.
  std::vector<std::string> args = encoder_arguments(format, size, temporary_);
  std::vector<char*> argv;
  // These pointers lead into `args`, which must stay unchanged until the spawn.
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, fileno(said_), STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The run ignores SIGPIPE and SIGXFSZ, which an exec would pass on.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  // The attributes set above take effect only if their flags are given here.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  const int spawned =
      posix_spawnp(&pid_, args.front().c_str(), &files, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  ::close(input[0]);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified; abandon must not signal it.
    pid_ = -1;
    if (spawned == ENOENT) {
      error = "cannot make the video '" + path +
              "': ffmpeg, which encodes .mp4, .webm and .gif, is not installed (on Debian: sudo "
              "apt install ffmpeg); or write a .y4m stream";
    } else {
      error = "cannot start ffmpeg for the video '" + path + "' (" + std::strerror(spawned) + ")";
    }
    abandon();
    return false;
  }
  return true;
}

// Once taken, neither finish nor abandon closes the descriptor, and a second call gives -1. ffmpeg
// waits for more input until the caller closes it.
int EncoderChild::take_input() {
  const int fd = input_;
  input_ = -1;
  return fd;
}

// The child writes through the same file offset that the rewind moves, so finish and abandon call
// this only after their wait for it.
std::string EncoderChild::last_said() const {
  if (said_ == nullptr) return {};
  std::string text;
  std::rewind(said_);
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, said_)) > 0;) text.append(chunk, n);
  // Without this, a closing newline would make the last line empty: "a\nb\n" gives "b".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  const std::size_t line = text.find_last_of('\n');
  return line == std::string::npos ? text : text.substr(line + 1);
}

std::string EncoderChild::finish() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (pid_ < 0) return "the encoder is not running";
  // The patience runs from when the wait meets the interrupt, before or during it.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  int status = 0;
  for (;;) {
    // Polled instead of blocking, so that the interrupt and the deadline are looked at between
    // tries.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      const std::string why = std::strerror(errno);
      pid_ = -1;
      abandon();
      return "cannot wait for ffmpeg (" + why + ")";
    }
    const auto now = std::chrono::steady_clock::now();
    // Set once: an interrupt noticed at 3 s allows until 13 s, however often the loop comes round.
    if (interrupted() && !deadline) deadline = now + std::chrono::seconds(interrupted_patience);
    if (deadline && now > *deadline) {
      abandon();
      return "ffmpeg did not finish within " + std::to_string(interrupted_patience) +
             " seconds of the interrupt";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child is reaped and its pid may be reused, so abandon must not kill it.
  pid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string said = last_said();
    abandon();
    if (!said.empty()) return "ffmpeg: " + said;
    return WIFEXITED(status) ? "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status))
                             : "ffmpeg ended on signal " + std::to_string(WTERMSIG(status));
  }
  // The rename replaces an existing file in one step, so an earlier video stays whole until then.
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    abandon();
    return why;
  }
  temporary_.clear();
  abandon();  // what is left: the encoder's messages
  return {};
}

// Each step resets its field, so a second call finds nothing to do. The child is killed and reaped
// before its messages are read and its file is removed.
std::string EncoderChild::abandon() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  // kill with -1 would signal every process it may, so only a real pid gets through.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // Read before said_ is closed below, which also deletes the messages.
  const std::string said = last_said();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (said_ != nullptr) {
    std::fclose(said_);
    said_ = nullptr;
  }
  return said;
}

}  // namespace host
