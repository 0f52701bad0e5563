#include "host/recorders.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/interrupt.hpp"
#include "platform/dac.hpp"

namespace host {

namespace {

// Large enough that a refresh line or a video frame rarely meets a flush.
constexpr std::size_t stream_buffer_size = std::size_t{1} << 18;

// libdeflate's fastest level: frames are written as they come, and on the
// show's frames it packs tighter than zlib's fastest, which it outruns.
constexpr int frame_png_level = 1;
// How long a program's start waits for its course's length (measured
// headless, well under a second for every program of the show), and in what
// steps.
constexpr std::chrono::milliseconds course_patience(5000);
constexpr std::chrono::milliseconds course_wait_step(20);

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

// The folder a path's last name is in: "." for a bare name.
std::string folder_of(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// A folder anyone may write to and only owners may delete from, as /tmp.
bool shared_folder(const struct stat& dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks),
// kept whatever the system's setting: a link there is followed only when it
// is the follower's own or the folder owner's, so nobody can point the run's
// output at a file of someone else's.
bool foreign_link(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat link {};
  struct stat dir {};
  if (::lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (::stat(folder_of(p).c_str(), &dir) != 0 || !shared_folder(dir)) return false;
  return link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

constexpr const char* foreign_link_reason =
    "a link in a shared folder, owned by someone else, is not followed";

// The refresh a picture's name NNNNNN.png (six digits) gives; nothing for any other name.
std::optional<std::uint32_t> picture_refresh(std::string_view name) {
  if (name.size() != 10 || name.substr(6) != ".png") return std::nullopt;
  std::uint32_t refresh = 0;
  for (const char c : name.substr(0, 6)) {
    if (c < '0' || c > '9') return std::nullopt;
    refresh = refresh * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return refresh;
}

// A name the pictures take: NNNNNN.png or final.png.
bool picture_name(std::string_view name) {
  return name == "final.png" || picture_refresh(name).has_value();
}

// The project's own temporaries, as media::write_whole and probe_folder name
// them: .PICTURE.<16 hex>.tmp while a picture is written, .probe.<16 hex>.tmp
// while a folder is checked.
bool temporary_name(std::string_view name) {
  const auto hex = [](std::string_view digits) {
    return digits.size() == 16 && std::all_of(digits.begin(), digits.end(), [](char c) {
             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
  };
  if (name.size() < 1 + 16 + 5 || name.front() != '.' || name.substr(name.size() - 4) != ".tmp") {
    return false;
  }
  const std::string_view inner = name.substr(1, name.size() - 5);  // PICTURE.<hex>
  const std::size_t dot = inner.rfind('.');
  return dot != std::string_view::npos &&
         (picture_name(inner.substr(0, dot)) || inner.substr(0, dot) == "probe") &&
         hex(inner.substr(dot + 1));
}

}  // namespace

// ---- OutputStream -----------------------------------------------------------

OutputStream::~OutputStream() {
  // A stream that failed is not tried again.
  if (fd_ >= 0 && temporary_.empty() && errno_ == 0 && stalled_.empty()) flush();
  if (owned_ && fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputStream::open(const std::string& path, std::string& error, bool check_only) {
  int fd = STDOUT_FILENO;
  if (path == "-") {
    description_ = "standard output";
  } else {
    description_ = "'" + path + "'";
    // In a shared folder a link is opened only once it is known to be no one
    // else's: the name cannot change hands between the check and the open
    // there. An existing file is opened without truncating, to learn what it
    // is and that it may be written.
    struct stat parent {};
    const bool shared = ::stat(folder_of(path).c_str(), &parent) == 0 && shared_folder(parent);
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (shared ? O_NOFOLLOW : 0));
    if (fd < 0 && errno == ELOOP && shared) {
      if (foreign_link(path)) {
        error = foreign_link_reason;
        return false;
      }
      fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0 && errno == ENOENT) {
      // Missing, yet there: a link to nothing, which is never written through.
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        error = "it is a link to a missing file";
        return false;
      }
      struct stat dir {};
      if (::stat(folder_of(path).c_str(), &dir) != 0) {
        error = std::strerror(errno);
        return false;
      }
      identified_ = true;
      device_ = dir.st_dev;
      inode_ = dir.st_ino;
      new_name_ = path.substr(path.rfind('/') + 1);
      target_ = path;
    } else if (fd < 0) {
      error = std::strerror(errno);
      return false;
    } else {
      owned_ = true;
    }
  }
  if (!identified_) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
      if (owned_) ::close(fd);
      owned_ = false;
      return false;
    }
    identified_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    struct stat null_device {};
    null_device_ = S_ISCHR(st.st_mode) && ::stat("/dev/null", &null_device) == 0 &&
                   S_ISCHR(null_device.st_mode) && st.st_rdev == null_device.st_rdev;
    if (owned_ && S_ISREG(st.st_mode)) {
      // Replaced whole: written beside the file, beside where a link leads.
      ::close(fd);
      owned_ = false;
      target_ = path;
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved != nullptr) target_ = resolved;
        std::free(resolved);
      }
    } else {
      fd_ = fd;
      live_ = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(fd) == 1;
      terminal_ = ::isatty(fd) == 1;
    }
  }
  if (check_only) {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    owned_ = false;
    return true;
  }
  if (!target_.empty()) {
    fd_ = media::create_beside(target_, temporary_);
    if (fd_ < 0) {
      error = std::strerror(errno);
      temporary_.clear();
      return false;
    }
    media::take_permissions(fd_, target_);
    owned_ = true;
  }
  buffer_.resize(stream_buffer_size);
  return true;
}

void OutputStream::adopt(int fd, std::string description, int patience) {
  fd_ = fd;
  owned_ = true;
  identified_ = true;
  child_input_ = true;
  patience_ = patience;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  description_ = std::move(description);
  buffer_.resize(stream_buffer_size);
}

bool OutputStream::same_file(const OutputStream& other) const {
  return is_open() && other.is_open() && device_ == other.device_ && inode_ == other.inode_ &&
         new_name_ == other.new_name_ && !null_device_;
}

void OutputStream::begin() {
  if (!target_.empty()) media::clear_temporaries(target_, temporary_);
}

void OutputStream::discard() {
  give_up();
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  identified_ = false;
}

bool OutputStream::drain() {
  // A child's input that closes is the child's failure, told by its status:
  // the SIGPIPE it raises is taken back, so that it does not end the run as
  // a reader of the run's own output leaving would.
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  if (child_input_) ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  std::size_t done = 0;
  bool ok = true;
  auto progressed = std::chrono::steady_clock::now();
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      progressed = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR && !drain_expired()) continue;
    if (n < 0 && errno == EAGAIN && !drain_expired()) {
      if (patience_ > 0 &&
          std::chrono::steady_clock::now() - progressed >= std::chrono::seconds(patience_)) {
        took_nothing_ = true;
        stalled_ = "its reader took nothing for " + std::to_string(patience_) + " seconds";
        ok = false;
        break;
      }
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (drain_expired() && (n >= 0 || errno == EINTR || errno == EAGAIN)) {
      stalled_ = "its reader did not take the rest within " + std::to_string(drain_seconds) +
                 " seconds of the interrupt";
    } else {
      errno_ = n < 0 ? errno : EIO;
    }
    ok = false;
    break;
  }
  if (child_input_) {
    const timespec at_once{};
    if (errno_ == EPIPE) ::sigtimedwait(&pipe_signal, nullptr, &at_once);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
  used_ -= done;
  return ok;
}

bool OutputStream::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (used_ == buffer_.size() && !drain()) return false;
    const std::size_t n = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
  }
  return true;
}

bool OutputStream::flush() {
  return used_ == 0 || drain();
}

bool OutputStream::close_whole() {
  if (!flush()) return false;
  if (temporary_.empty()) return true;
  const int closed = ::close(fd_);
  fd_ = -1;
  owned_ = false;
  // A file system may report a failed write only here (NFS, a quota).
  const int e = closed != 0 ? errno : media::put_in_place(temporary_, target_);
  if (e != 0) {
    errno_ = e;
    give_up();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputStream::give_up() {
  used_ = 0;
  if (temporary_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string OutputStream::last_error() const {
  if (!stalled_.empty()) return stalled_;
  return errno_ != 0 ? std::strerror(errno_) : "write error";
}

bool OutputStream::reader_gone() const {
  return errno_ == EPIPE;
}

// ---- record folder ----------------------------------------------------------

std::string RecordDir::prepare(const std::string& dir, std::string_view what) {
  const auto failure = [&](const std::string& why) {
    discard();
    return "cannot write to the " + std::string(what) + " '" + dir + "' (" + why +
           "); choose a folder you can write to";
  };
  // Make each missing folder from the outermost in, remembering which.
  std::vector<std::string> missing;
  std::filesystem::path p(dir);
  std::error_code ec;
  while (!p.empty() && !std::filesystem::exists(std::filesystem::symlink_status(p, ec))) {
    missing.push_back(p.string());
    if (p.parent_path() == p) break;
    p = p.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return failure(std::strerror(errno));
    }
    created_.push_back(*it);
  }
  if (foreign_link(dir)) return failure(foreign_link_reason);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return failure(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return failure("not a folder");
  path_ = dir;
  if (const int e = media::probe_folder(dir); e != 0) return failure(std::strerror(e));
  prepared_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return {};
}

bool RecordDir::gets(const std::string& path) const {
  if (!prepared_ || path == "-") return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (!picture_name(slash == std::string::npos ? p : p.substr(slash + 1))) return false;
  struct stat dir {};
  return ::stat(folder_of(p).c_str(), &dir) == 0 && dir.st_dev == device_ && dir.st_ino == inode_;
}

std::string RecordDir::clear_earlier_run(std::string_view kept, std::uint32_t last) {
  if (!prepared_) return {};
  DIR* folder = ::opendir(path_.c_str());
  if (folder == nullptr)
    return "cannot read the folder '" + path_ + "' (" + std::strerror(errno) + ")";
  // A picture past the run's length is not one it could have written over:
  // the user's, or a longer run's.
  const auto earlier = [&](std::string_view name) {
    if (name == kept) return false;
    if (name == "final.png" || temporary_name(name)) return true;
    const auto refresh = picture_refresh(name);
    return refresh && *refresh <= last;
  };
  std::string error;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (!earlier(name)) continue;
    // Files and links only (unlinkat never follows a link); a folder of that
    // name is left to fail as the picture is written.
    if (::unlinkat(::dirfd(folder), entry->d_name, 0) != 0 && errno != ENOENT && errno != EISDIR &&
        error.empty()) {
      error = "cannot remove the earlier run's '" + path_ + "/" + std::string(name) + "' (" +
              std::strerror(errno) + ")";
    }
  }
  ::closedir(folder);
  return error;
}

void RecordDir::discard() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
  created_.clear();
  prepared_ = false;
}

bool RecordDir::same_folder(const RecordDir& other) const {
  return prepared_ && other.prepared_ && device_ == other.device_ && inode_ == other.inode_;
}

// ---- JSON -------------------------------------------------------------------

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when its bytes
// are not one (a stray byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned lead = byte(0);
  const auto continues = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(i) >= low && byte(i) <= high;
  };
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, low, high) && continues(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // JSON is UTF-8: a byte that is not (a path in another encoding)
      // becomes the replacement character, as a decoder would show it.
      const std::size_t n = utf8_sequence(text, i);
      if (n == 0) {
        out += "\\ufffd";
      } else {
        out.append(text.substr(i, n));
        i += n - 1;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{c});
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// ---- PNG frames -------------------------------------------------------------

std::optional<session::CourseLength> course_when_known(session::CourseLengths& courses,
                                                       platform::ProgramEntry entry) {
  std::optional<session::CourseLength> length;
  for (auto waited = std::chrono::milliseconds(0);
       !length && waited < course_patience && !interrupted(); waited += course_wait_step) {
    length = courses.get(entry, course_wait_step);
  }
  return length;
}

void frame_to_image(const platform::Frame& f, media::IndexedImage& image) {
  image.width = platform::screen_width;
  image.height = platform::screen_height;
  image.pixels.assign(f.pixels.begin(), f.pixels.end());
  image.palette = platform::dac_to_8bit(f.dac);
}

PngRecorder::PngRecorder(std::string dir, FrameSet frames)
    : dir_(std::move(dir)), frames_(std::move(frames)), encoder_(frame_png_level) {
  path_.reserve(dir_.size() + 32);
}

namespace {

// A recorder's first picture is whole: what it is told to do then (clear an
// earlier run's pictures) may fail the recorder. True when all is well.
bool first_picture_whole(FirstPicture& told, std::string_view name, bool& failed,
                         std::string& error) {
  if (!told) return true;
  const FirstPicture now = std::exchange(told, nullptr);
  error = now(name);
  failed = !error.empty();
  return !failed;
}

// "000042.png" for refresh 42.
void picture_file_name(char (&name)[24], std::uint32_t refresh) {
  std::snprintf(name, sizeof name, "%06" PRIu32 ".png", refresh);
}

}  // namespace

bool PngRecorder::save(const platform::Frame& f, const std::string& name) {
  path_.assign(dir_).append("/").append(name);
  const auto& file = encoder_.encode(platform::screen_width, platform::screen_height,
                                     f.pixels.data(), platform::dac_to_8bit(f.dac));
  std::string why = "the picture could not be encoded";
  if (!file.empty() && media::write_file_whole(path_, file, &why)) {
    return first_picture_whole(first_picture_, name, failed_, error_);
  }
  failed_ = true;
  error_ = "cannot write '" + path_ + "' (" + why +
           "); check that the record folder is writable and has space";
  return false;
}

void PngRecorder::frame(const platform::Frame& f) {
  if (failed_ || !frames_.contains(f.refresh)) return;
  char name[24];
  picture_file_name(name, f.refresh);
  if (!save(f, name)) throw HostFailure(error_);
}

void PngRecorder::program_end(const platform::Frame& last, int /*exit_code*/) {
  if (failed_) return;
  save(last, "final.png");
}

// ---- inspector pictures -----------------------------------------------------

InspectRecorder::InspectRecorder(const platform::Vga& vga, std::string dir, FrameSet frames)
    : inspector_(vga), dir_(std::move(dir)), frames_(std::move(frames)) {
  path_.reserve(dir_.size() + 32);
}

bool InspectRecorder::save(const platform::Frame& f, const std::string& name) {
  path_.assign(dir_).append("/").append(name);
  const inspect::Picture& picture = inspector_.draw(f);
  std::string why = "the picture is not whole";
  if (picture.pixels.size() ==
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) &&
      media::write_xrgb_png(path_, picture.width, picture.height, picture.pixels.data(), &why)) {
    return first_picture_whole(first_picture_, name, failed_, error_);
  }
  failed_ = true;
  error_ = "cannot write '" + path_ + "' (" + why +
           "); check that the inspect folder is writable and has space";
  return false;
}

void InspectRecorder::frame(const platform::Frame& f) {
  // The player has handed the frame to the inspector.
  if (failed_ || !frames_.contains(f.refresh)) return;
  char name[24];
  picture_file_name(name, f.refresh);
  if (!save(f, name)) throw HostFailure(error_);
}

void InspectRecorder::program_end(const platform::Frame& last, int /*exit_code*/) {
  if (failed_) return;
  save(last, "final.png");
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

VideoRecorder::VideoRecorder(std::unique_ptr<OutputStream> out, FrameSet frames)
    : out_(std::move(out)), frames_(std::move(frames)), record_(frame_tag_size + 3 * plane_size) {
  std::memcpy(record_.data(), frame_tag, frame_tag_size);
  if (!out_->write(header, std::strlen(header))) fail();
}

VideoRecorder::VideoRecorder(std::unique_ptr<EncoderChild> encoder, FrameSet frames, Stream stream,
                             int step)
    : out_(std::make_unique<OutputStream>()),
      encoder_(std::move(encoder)),
      frames_(std::move(frames)),
      stream_(stream),
      step_(static_cast<std::uint32_t>(std::max(step, 1))),
      described_(encoder_->description()) {
  out_->adopt(encoder_->take_input(), described_, encoder_patience);
  if (stream_ == Stream::rgb) {
    record_.resize(3 * plane_size);
    return;
  }
  record_.resize(frame_tag_size + 3 * plane_size);
  std::memcpy(record_.data(), frame_tag, frame_tag_size);
  if (!out_->write(header, std::strlen(header))) fail();
}

void VideoRecorder::fail() {
  failed_ = true;
  if (encoder_) {
    // The encoder stopped taking the frames: it is stopped, its file goes,
    // and why it stopped is the reason.
    const bool stuck = out_ && out_->took_nothing();
    out_.reset();
    const std::string why = stuck
                                ? "ffmpeg took no frames for " + std::to_string(encoder_patience) +
                                      " seconds and was stopped"
                                : encoder_->why_it_stopped();
    encoder_.reset();
    finished_ = true;
    error_ = "cannot write the video to " + described_ + " (" + why + ")";
    return;
  }
  error_ = "cannot write the video to " + out_->description() + " (" + out_->last_error() + ")";
  out_->give_up();  // the name keeps what it held
}

void VideoRecorder::put_yuv(const platform::Frame& f) {
  // One table of the three components, so the planes fill in one pass
  // over the pixels with one lookup each.
  const std::array<std::uint8_t, 768> rgb = platform::dac_to_8bit(f.dac);
  std::array<std::uint32_t, 256> yuv_of;
  for (std::size_t i = 0; i < 256; ++i) {
    const Yuv c = rgb_to_yuv(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    yuv_of[i] = std::uint32_t{c.y} | std::uint32_t{c.cb} << 8 | std::uint32_t{c.cr} << 16;
  }
  std::uint8_t* y = record_.data() + frame_tag_size;
  std::uint8_t* cb = y + plane_size;
  std::uint8_t* cr = cb + plane_size;
  const std::uint8_t* pixels = f.pixels.data();
  for (std::size_t i = 0; i < plane_size; ++i) {
    const std::uint32_t c = yuv_of[pixels[i]];
    y[i] = static_cast<std::uint8_t>(c);
    cb[i] = static_cast<std::uint8_t>(c >> 8);
    cr[i] = static_cast<std::uint8_t>(c >> 16);
  }
}

void VideoRecorder::put_rgb(const platform::Frame& f) {
  // The DAC converted once a frame, then three bytes a pixel from it.
  const std::array<std::uint8_t, 768> rgb = platform::dac_to_8bit(f.dac);
  std::uint8_t* out = record_.data();
  for (const std::uint8_t index : f.pixels) {
    const std::size_t i = 3u * index;
    *out++ = rgb[i];
    *out++ = rgb[i + 1];
    *out++ = rgb[i + 2];
  }
}

void VideoRecorder::frame(const platform::Frame& f) {
  if (failed_) throw HostFailure(error_);
  if (finished_ || !frames_.contains(f.refresh)) return;
  if (chosen_++ % step_ != 0) return;
  // A refresh that shows what the previous one showed makes the same record.
  const bool same = have_last_ && f.pixels == last_pixels_ && f.dac == last_dac_;
  if (!same) {
    if (stream_ == Stream::rgb) {
      put_rgb(f);
    } else {
      put_yuv(f);
    }
    last_pixels_ = f.pixels;
    last_dac_ = f.dac;
    have_last_ = true;
  }
  if (!out_->write(record_.data(), record_.size())) {
    fail();
    throw HostFailure(error_);
  }
  ++written_;
}

void VideoRecorder::program_end(const platform::Frame& /*last*/, int /*exit_code*/) {
  // The stream holds displayed refreshes only; the settled display after the
  // program is not one of them.
  if (failed_ || finished_) return;
  if (!out_->flush()) {
    fail();
    return;
  }
  if (encoder_ && last_program_) finish();
}

void VideoRecorder::finish() {
  if (failed_ || finished_) return;
  finished_ = true;
  if (!encoder_) {
    if (written_ == 0 && out_->whole_file()) {
      out_->give_up();  // no frames, no file
      made_nothing_ = true;
    } else if (!out_->close_whole()) {
      fail();
    }
    return;
  }
  if (!out_->flush()) {
    fail();
    return;
  }
  out_.reset();  // the encoder's input ends here
  if (written_ == 0) {
    encoder_->abandon();
    encoder_.reset();
    made_nothing_ = true;
    return;
  }
  const std::string why = encoder_->finish(written_);
  encoder_.reset();
  if (!why.empty()) {
    failed_ = true;
    error_ = "cannot write the video to " + described_ + " (" + why + ")";
  }
}

// ---- trace ------------------------------------------------------------------

TraceRecorder::TraceRecorder(std::unique_ptr<OutputStream> out) : out_(std::move(out)) {}

void TraceRecorder::fail() {
  failed_ = true;
  error_ = "cannot write the trace to " + out_->description() + " (" + out_->last_error() + ")";
  out_->give_up();  // the name keeps what it held
}

void TraceRecorder::put(const char* line, int length) {
  if (failed_) return;
  if (!out_->write(line, static_cast<std::size_t>(length))) fail();
}

void TraceRecorder::finish() {
  if (!failed_ && !out_->close_whole()) fail();
}

void TraceRecorder::put_exit_line(const std::string& head, int exit_code,
                                  const std::string& fields) {
  if (failed_) return;
  const Ending ending = ending_ ? ending_(exit_code) : Ending{exit_code, {}};
  // A failure that decided the status comes last, after the fields every exit line has.
  const std::string failure =
      ending.failure.empty() ? "" : ", \"host_failure\": " + json_string(ending.failure);
  const std::string line =
      "{" + head + "\"exit\": " + std::to_string(ending.status) + fields + failure + "}\n";
  put(line.data(), static_cast<int>(line.size()));
  if (!failed_ && !out_->flush()) fail();
}

void TraceRecorder::flush_now_and_then() {
  if (out_->whole_file()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!out_->live() && now - last_flush_ < std::chrono::seconds(1)) return;
  last_flush_ = now;
  if (!out_->flush()) fail();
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
  if (!failed_) flush_now_and_then();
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
  char fields[256];
  char display[192];
  format_display_fields(display, sizeof display, last);
  std::snprintf(fields, sizeof fields, ", \"refresh\": %" PRIu32 ", \"time_us\": %" PRIu64 ", %s",
                last.refresh, last.time_ns / 1000, display);
  put_exit_line(program_.empty() ? "" : "\"program\": " + json_string(program_) + ", ", exit_code,
                fields);
}

void TraceRecorder::show_end(int status, std::uint32_t refresh, std::uint64_t time_ns) {
  if (failed_) return;
  char fields[96];
  std::snprintf(fields, sizeof fields, ", \"refresh\": %" PRIu32 ", \"time_us\": %" PRIu64, refresh,
                time_ns / 1000);
  put_exit_line("", status, fields);
}

void TraceRecorder::program_skipped(const char* to, std::uint32_t refresh, std::uint64_t time_ns) {
  if (failed_) return;
  char line[96];
  const int n = std::snprintf(
      line, sizeof line, "{\"skip\": \"%s\", \"refresh\": %" PRIu32 ", \"time_us\": %" PRIu64 "}\n",
      to, refresh, time_ns / 1000);
  put(line, n);
}

void TraceRecorder::sought(std::uint32_t from, std::uint32_t to) {
  if (failed_) return;
  char line[80];
  const int n = std::snprintf(
      line, sizeof line, "{\"seek\": {\"from\": %" PRIu32 ", \"to\": %" PRIu32 "}}\n", from, to);
  put(line, n);
}

}  // namespace host
