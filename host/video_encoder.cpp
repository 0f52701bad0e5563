#include "host/video_encoder.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// ---- the encoder child ------------------------------------------------------

namespace {

// What is kept of the encoder's standard error: enough for its last lines.
constexpr std::size_t said_kept = 4096;
// How long ffprobe may take to count the frames of a file.
constexpr int probe_patience = 60;

// Starts `args` (the program found on the PATH) leading a process group of
// its own, with `in`, `out` and `err` as its standard streams (-1: the null
// device) and the signals at their defaults: 0, or the errno of the failure.
int spawn(std::vector<std::string> args, int in, int out, int err, pid_t& pid) {
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const int streams[] = {in, out, err};
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd] >= 0) {
      posix_spawn_file_actions_adddup2(&files, streams[fd], fd);
    } else {
      posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The run holds SIGPIPE, SIGXFSZ and the interrupts for itself; an exec
  // would pass on the ones it ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  const int spawned = posix_spawnp(&pid, argv.front(), &files, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) pid = -1;
  return spawned;
}

// Whether `name` is a program on the PATH, as posix_spawnp would find it.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
  for (std::size_t begin = 0; begin <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
    const std::string dir = end == begin ? "." : dirs.substr(begin, end - begin);
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

// Ends the process group `pid` leads and reaps its leader: the leader, ended
// or not, holds the group's number until then. The leader's status.
int end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Whether the child has ended, leaving it to be reaped.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // no such child: nothing to wait for
  }
  return info.si_pid == pid;
}

}  // namespace

// The encoder's standard error, read as it comes so that it never waits to
// say more, keeping only the tail: a child that floods it costs no memory
// and no disk.
struct EncoderChild::Said {
  int fd;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::string tail;
  std::thread reader;

  explicit Said(int read_end) : fd(read_end), reader([this] { read_on(); }) {}
  ~Said() {
    done();
    ::close(fd);
  }

  void keep(const char* bytes, std::size_t n) {
    const std::lock_guard<std::mutex> hold(lock);
    tail.append(bytes, n);
    if (tail.size() > 2 * said_kept) tail.erase(0, tail.size() - said_kept);
  }
  void read_on() {
    char chunk[4096];
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
      if (n > 0) keep(chunk, static_cast<std::size_t>(n));
    }
  }
  // The reader stops; what the pipe still holds is read, no more than it holds.
  void done() {
    if (!reader.joinable()) return;
    stop = true;
    reader.join();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    char chunk[4096];
    for (int i = 0; i < 64; ++i) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      keep(chunk, static_cast<std::size_t>(n));
    }
  }
};

EncoderChild::EncoderChild() = default;

EncoderChild::~EncoderChild() {
  abandon();
}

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
  media::take_permissions(made, path);
  ::close(made);
  int input[2] = {-1, -1};
  int said[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(said, O_CLOEXEC) != 0) {
    error = std::string("cannot start ffmpeg for the video (") + std::strerror(errno) + ")";
    for (const int fd : {input[0], input[1]}) {
      if (fd >= 0) ::close(fd);
    }
    abandon();
    return false;
  }
  input_ = input[1];
  const int spawned =
      spawn(encoder_arguments(format, size, temporary_), input[0], -1, said[1], pid_);
  ::close(input[0]);
  ::close(said[1]);
  said_ = std::make_unique<Said>(said[0]);
  if (spawned != 0) {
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
  if (!on_path("ffprobe")) {
    error = "cannot make the video '" + path +
            "': ffprobe, which checks the encoded file, is not installed (it comes with ffmpeg; "
            "on Debian: sudo apt install ffmpeg); or write a .y4m stream";
    abandon();
    return false;
  }
  return true;
}

void EncoderChild::begin() {
  media::clear_temporaries(path_, temporary_);
}

// Once taken, neither finish nor abandon closes the descriptor, and a second call gives -1. ffmpeg
// waits for more input until the caller closes it.
int EncoderChild::take_input() {
  const int fd = input_;
  input_ = -1;
  return fd;
}

std::string EncoderChild::last_said() const {
  if (!said_) return {};
  said_->done();
  std::string text;
  {
    const std::lock_guard<std::mutex> hold(said_->lock);
    text = said_->tail;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  const std::size_t line = text.find_last_of('\n');
  return line == std::string::npos ? text : text.substr(line + 1);
}

std::string EncoderChild::ending(int status) const {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
    rlimit limit{};
    const bool known = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    return "ffmpeg reached the file size limit" +
           (known ? " of " + std::to_string(limit.rlim_cur) + " bytes" : std::string()) +
           " (ulimit -f)";
  }
  const std::string said = last_said();
  if (!said.empty()) return "ffmpeg: " + said;
  return WIFEXITED(status) ? "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status))
                           : "ffmpeg ended on signal " + std::to_string(WTERMSIG(status));
}

bool EncoderChild::count_frames(std::uint64_t& frames, std::string& why) const {
  struct stat st {};
  if (::stat(temporary_.c_str(), &st) != 0 || st.st_size == 0) {
    why = "ffmpeg ended without writing the video";
    return false;
  }
  int out[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    why = std::string("cannot check the encoded file (") + std::strerror(errno) + ")";
    return false;
  }
  pid_t probe = -1;
  const int spawned =
      spawn({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_packets", "-of", "csv=p=0", "file:" + temporary_},
            -1, out[1], -1, probe);
  ::close(out[1]);
  // Its output to its end, then its end; once the run is interrupted it has
  // no longer than the encoder had.
  std::string said;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(probe_patience);
  bool cut_short = false;
  bool read_all = false;
  bool timely = spawned == 0;
  while (timely && !(read_all && has_ended(probe))) {
    pollfd p{out[0], POLLIN, 0};
    if (read_all) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (::poll(&p, 1, 100) > 0) {
      char chunk[256];
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      read_all = n == 0;
      if (n > 0 && said.size() < 256) said.append(chunk, static_cast<std::size_t>(n));
    }
    const auto now = std::chrono::steady_clock::now();
    if (interrupted() && !cut_short) {
      cut_short = true;
      deadline = std::min(deadline, now + std::chrono::seconds(interrupted_patience));
    }
    timely = now < deadline;
  }
  ::close(out[0]);
  const int status = spawned == 0 ? end_group(probe) : 0;
  if (spawned != 0) {
    why = std::string("cannot start ffprobe to check the encoded file (") + std::strerror(spawned) +
          ")";
    return false;
  }
  if (!timely) {
    why = "ffprobe did not finish checking the encoded file in time";
    return false;
  }
  const char* begin = said.data();
  const char* end = begin + said.size();
  while (end > begin && (end[-1] == '\n' || end[-1] == '\r')) --end;
  const auto [parsed, ec] = std::from_chars(begin, end, frames);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ec != std::errc{} || parsed != end ||
      begin == end) {
    why = "the encoded file cannot be read";
    return false;
  }
  return true;
}

std::string EncoderChild::finish(std::uint64_t frames) {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (pid_ < 0) return "the encoder is not running";
  // Progress is the file changing; the patience once interrupted runs from
  // when the wait meets the interrupt, before or during it.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  auto progressed = std::chrono::steady_clock::now();
  struct stat was {};
  ::stat(temporary_.c_str(), &was);
  while (!has_ended(pid_)) {
    const auto now = std::chrono::steady_clock::now();
    if (interrupted() && !deadline) deadline = now + std::chrono::seconds(interrupted_patience);
    if (deadline && now > *deadline) {
      abandon();
      return "ffmpeg did not finish within " + std::to_string(interrupted_patience) +
             " seconds of the interrupt";
    }
    struct stat is {};
    if (::stat(temporary_.c_str(), &is) == 0 &&
        (is.st_size != was.st_size || is.st_mtim.tv_sec != was.st_mtim.tv_sec ||
         is.st_mtim.tv_nsec != was.st_mtim.tv_nsec)) {
      was = is;
      progressed = now;
    }
    if (!deadline && now - progressed > std::chrono::seconds(encoder_patience)) {
      abandon();
      return "ffmpeg wrote nothing for " + std::to_string(encoder_patience) +
             " seconds after the last frame and was stopped";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int status = end_group(pid_);
  pid_ = -1;
  std::string why = ending(status);
  std::uint64_t counted = 0;
  if (why.empty() && count_frames(counted, why) && counted != frames) {
    struct statvfs disk {};
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const bool full = ::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0;
    why = "the encoded file holds " + std::to_string(counted) + " of the " +
          std::to_string(frames) + " frames" + (full ? "; the disk is full" : "");
  }
  if (why.empty()) {
    if (const int e = media::put_in_place(temporary_, path_); e != 0) {
      why = std::strerror(e);
    } else {
      temporary_.clear();
    }
  }
  abandon();  // what is left: the temporary of a failure, the encoder's messages
  return why;
}

std::string EncoderChild::why_it_stopped() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  std::string why = "ffmpeg stopped taking the frames";
  if (pid_ > 0) {
    // It closed its input, so it is likely on its way out: its status tells why.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!has_ended(pid_) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool ended = has_ended(pid_);
    const int status = end_group(pid_);
    pid_ = -1;
    const std::string said = ending(status);
    if (ended && !said.empty()) why = said;
  }
  abandon();
  return why;
}

void EncoderChild::abandon() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (pid_ > 0) {
    end_group(pid_);
    pid_ = -1;
  }
  said_.reset();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace host
