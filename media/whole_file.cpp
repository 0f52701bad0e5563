#include "media/whole_file.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int create_beside(const std::string& path, std::string& made) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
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
int put_in_place(const std::string& temporary, const std::string& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat st {};
    if (::lstat(temporary.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      ::unlink(temporary.c_str());
      return 0;
    }
    // A folder of that name: it goes back, and rename says why it stays.
    ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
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
  const auto failed = [&](int e) {
    if (error != nullptr) *error = std::strerror(e);
    return false;
  };
  std::string temporary;
  const int fd = create_beside(path, temporary);
  if (fd < 0) return failed(errno);
  int e = 0;
  {
    File f(::fdopen(fd, "wb"));
    if (!f) {
      e = errno;
      ::close(fd);
    } else {
      e = write_into(f.get());
      if (e == 0 && std::fflush(f.get()) != 0) e = errno != 0 ? errno : EIO;
    }
  }
  if (e == 0) e = put_in_place(temporary, path);
  if (e != 0) {
    ::unlink(temporary.c_str());
    return failed(e);
  }
  return true;
}

bool write_file_whole(const std::string& path, std::string_view bytes, std::string* error) {
  return write_whole(
      path,
      [&](std::FILE* f) {
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0
               : errno != 0                                                  ? errno
                                                                             : EIO;
      },
      error);
}

bool write_file_whole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
  return write_file_whole(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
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
