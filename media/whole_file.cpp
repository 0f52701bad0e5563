#include "media/whole_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The folder part of a path (with its slash, or empty) and its last name.
std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

int create_beside(const std::string& path, std::string& made) {
  const auto [dir, name] = split_path(path);
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    made = dir + unguessable_name("." + name + ".", ".tmp");
    fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

namespace {

// Puts the file written as `temporary` in the place of `path`: 0, or errno.
// Renaming over an existing file makes ext4 write the new one out at once
// (auto_da_alloc), which made recording again into a full folder cost twice
// a fresh one; exchanging the two names and removing the old file does not.
// A free name is taken without replacing anything; `taken` says that the
// caller knows the name to be taken already.
int put_in_place(const std::string& temporary, const std::string& path, bool taken) {
  const char* from = temporary.c_str();
  const char* to = path.c_str();
  if (!taken) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EEXIST && errno != EINVAL) return errno;
  }
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
    if (::unlink(from) == 0) return 0;
    // A folder of that name (EISDIR): it goes back as it was.
    const int e = errno;
    ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
    return e;
  }
  // Where names cannot be exchanged (EINVAL), or the old file went meanwhile.
  return std::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

void take_permissions(int fd, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 0777);
}

bool temporary_for(std::string_view entry, std::string_view name) {
  constexpr std::size_t digits = 16;
  if (entry.size() != 1 + name.size() + 1 + digits + 4 || entry.front() != '.' ||
      entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
      !entry.ends_with(".tmp")) {
    return false;
  }
  for (const char c : entry.substr(name.size() + 2, digits)) {
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

void clear_temporaries(const std::string& path, const std::string& keep) {
  const auto [dir, name] = split_path(path);
  const std::string kept = split_path(keep).second;
  DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    // unlinkat never follows a link, and leaves a folder of that name alone.
    if (temporary_for(entry->d_name, name) && entry->d_name != kept) {
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

int put_in_place(const std::string& temporary, const std::string& path) {
  return put_in_place(temporary, path, false);
}

namespace {

// Writes all of `bytes` to `fd`: 0, or errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool failed(std::string* error, int e) {
  if (error != nullptr) *error = std::strerror(e);
  return false;
}

// A new temporary beside `path`, filled by `fill` (given the descriptor,
// which it closes; it returns 0 or errno), then put in place.
template <typename Fill>
bool write_beside(const std::string& path, Fill fill, bool taken, std::string* error) {
  std::string temporary;
  const int fd = create_beside(path, temporary);
  if (fd < 0) return failed(error, errno);
  int e = fill(fd);
  if (e == 0) e = put_in_place(temporary, path, taken);
  if (e != 0) {
    ::unlink(temporary.c_str());
    return failed(error, e);
  }
  return true;
}

enum class Anonymous { written, failed, unavailable };

// Writes `bytes` to a file with no name in the folder of `path` (O_TMPFILE)
// and links it to that name once whole: nothing is left if the run is killed
// half way, and a free name costs one link where a named temporary costs a
// create and a rename. `unavailable` when the file system or /proc does not
// allow it, or the name was taken meanwhile (linkat never replaces a name):
// the caller writes beside.
Anonymous write_anonymous(const std::string& path, std::string_view bytes, int& e) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Anonymous::unavailable;
  Anonymous result = Anonymous::failed;
  e = write_all(fd, bytes);
  if (e == 0) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    result = ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
                 ? Anonymous::written
                 : Anonymous::unavailable;
  }
  ::close(fd);
  return result;
}

}  // namespace

std::string unguessable_name(std::string_view prefix, std::string_view suffix) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, static_cast<std::uint64_t>(generator()));
  return std::string(prefix).append(digits).append(suffix);
}

bool write_whole(const std::string& path, const std::function<int(std::FILE*)>& write_into,
                 std::string* error) {
  return write_beside(
      path,
      [&](int fd) {
        File f(::fdopen(fd, "wb"));
        if (!f) {
          const int e = errno;
          ::close(fd);
          return e;
        }
        int e = write_into(f.get());
        if (e == 0 && std::fflush(f.get()) != 0) e = errno != 0 ? errno : EIO;
        return e;
      },
      false, error);
}

bool write_file_whole(const std::string& path, std::string_view bytes, std::string* error) {
  // A file already there is replaced through a named temporary: exchanging
  // names with it costs less than linking an unnamed file to a temporary name.
  struct stat st {};
  const bool taken = ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!taken) {
    int e = 0;
    switch (write_anonymous(path, bytes, e)) {
      case Anonymous::written:
        return true;
      case Anonymous::failed:
        return failed(error, e);
      case Anonymous::unavailable:
        break;
    }
  }
  return write_beside(
      path,
      [&](int fd) {
        int written = write_all(fd, bytes);
        if (::close(fd) != 0 && written == 0) written = errno;
        return written;
      },
      taken, error);
}

bool write_file_whole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
  return write_file_whole(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::string free_name(const std::string& stem, std::initializer_list<std::string_view> endings) {
  // Past a few thousand taken names something else is wrong.
  constexpr int most = 9999;
  for (int n = 1; n <= most; ++n) {
    const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
    const bool free = std::all_of(endings.begin(), endings.end(), [&](std::string_view ending) {
      struct stat st {};
      return ::lstat((name + std::string(ending)).c_str(), &st) != 0 && errno == ENOENT;
    });
    if (free) return name;
  }
  return {};
}

int probe_folder(const std::string& dir) {
  std::string probe;
  // Named as a temporary is, so that one left by a crash looks like one.
  const int fd = create_beside(dir + "/probe", probe);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

}  // namespace media
