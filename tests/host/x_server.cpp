/*
 * Starts a private X server as a child process and reads back what its screen shows. The
 * constructor forks and executes the server, then waits on a pipe for the display number, which
 * becomes the name a client connects with. The destructor ends and reaps the child. Where X11 is
 * compiled in, a reader opens its own connection by that name and takes the root window's pixels
 * or the size of its largest viewable child.
 */
#include "tests/host/x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Last: its macros (None, Status, Bool) would reach the headers above.
#ifdef HOST_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace host_test {

BareXServer::BareXServer(int width, int height) {
  int number[2];
  if (pipe2(number, O_CLOEXEC) != 0) return;
  std::vector<std::string> args{
      xvfb,        "-displayfd", "1",
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp"};
  const std::vector<char*> argv = c_strings(args);
  const std::string err = folder_ / "stderr";
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Ended (and its socket and lock file cleared) when the test process dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the call above; if it died between
    // fork and prctl, the parent id has already changed.
    if (getppid() != parent) _exit(125);
    setpgid(0, 0);  // not reached by a signal meant for the test's group
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (e < 0 || dup2(number[1], 1) < 0 || dup2(e, 2) < 0) _exit(125);
    execv(xvfb, argv.data());
    _exit(126);
  }
  // With the parent's write end closed, read returns 0 as soon as the server exits, instead of the
  // loop running its full 20 seconds.
  close(number[1]);
  display_fd_ = number[0];
  if (pid_ < 0) return;
  // It writes its number once it takes connections.
  std::string said;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd p{display_fd_, POLLIN, 0};
    // The 100 ms limit brings the loop back to its deadline while the server is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char part[16];
    const ssize_t n = read(display_fd_, part, sizeof part);
    if (n <= 0) return;  // it ended without one
    said.append(part, static_cast<std::size_t>(n));
  }
  const std::size_t end = said.find('\n');
  // "99\n" gives ":99"; with no full line by the deadline the name stays empty, and the destructor
  // still ends the child.
  if (end != std::string::npos) name_.append(":").append(said, 0, end);
}

BareXServer::~BareXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // WNOHANG gives 0 while the child runs; any other result means it is reaped or cannot be
    // waited for.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (display_fd_ >= 0) close(display_fd_);
}

#ifdef HOST_TEST_X11
namespace {

// Xlib's own handler ends the process; a reading that meets an error fails instead.
int ignore_error(Display* /*display*/, XErrorEvent* /*error*/) {
  return 0;
}

}  // namespace

ScreenReader::ScreenReader(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // Xlib keeps one error handler per process, so this applies to every connection in it.
  XSetErrorHandler(ignore_error);
}

ScreenReader::~ScreenReader() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

std::vector<std::uint32_t> ScreenReader::pixels(int& width, int& height) {
  std::vector<std::uint32_t> px;
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return px;
  const ::Window root = DefaultRootWindow(d);
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, root, &a) == 0) return px;
  width = a.width;
  height = a.height;
  if (XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    px.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows follow each other from the top: at width 640, pixel (3, 2) is element 1283.
        px[static_cast<std::size_t>(y * width + x)] =
            static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
  }
  return px;
}

std::pair<int, int> ScreenReader::largest_window() {
  std::pair<int, int> size{0, 0};
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return size;
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      // A window destroyed since the listing fails this query and is passed over.
      if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable) continue;
      // Compared by area: 640 x 400 (256000) beats 1000 x 200 (200000).
      if (a.width * a.height > size.first * size.second) size = {a.width, a.height};
    }
    if (children != nullptr) XFree(children);
  }
  return size;
}
#endif

}  // namespace host_test
