// The option parser on any command line: NUL bytes separate the arguments.
// Whatever it is given it either refuses with a reason or gives options that
// keep every promise the runner relies on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/require.hpp"
#include "host/options.hpp"
#include "host/video_encoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks a single program or a show; the rest is the command line.
  const bool show = (data[0] & 1) != 0;
  std::vector<std::string> words{"prog"};
  std::string word;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());

  host::Options options;
  std::string error;
  const bool ok =
      host::parse_options(static_cast<int>(argv.size()), argv.data(), options, error, show);
  if (!ok) {
    require(!error.empty(), "a refusal says why");
    return 0;
  }
  // The help is made only when asked for, as the runner does.
  if (options.help) (void)host::usage_text(words.back(), options.only);
  if (options.help || options.version) return 0;
  require(options.speed >= host::min_speed && options.speed <= host::max_speed, "speed in range");
  require(options.scale >= 1 && options.scale <= host::max_scale, "scale in range");
  require(options.frames.ranges().empty() || !options.record_dir.empty() ||
              !options.inspect_dir.empty() || !options.video_path.empty(),
          "--frames needs --record, --inspect or --video");
  require(options.video_width % 320 == 0 && options.video_width >= 320 &&
              options.video_width <= 320 * host::max_video_multiple &&
              options.video_height * 4 == options.video_width * 3,
          "an encoded video's size a whole multiple of 320 x 240");
  require(!options.video_size_given ||
              host::video_format_for(options.video_path) != host::VideoFormat::y4m,
          "--video-size sizes an encoded video");
  require(!(options.trace_path == "-" && options.video_path == "-"), "one standard output");
  require(std::is_sorted(options.keys.begin(), options.keys.end(),
                         [](const host::KeyEvent& a, const host::KeyEvent& b) {
                           return a.refresh < b.refresh;
                         }),
          "keys in refresh order");
  for (const host::KeyEvent& k : options.keys) require(k.refresh >= 1, "keys from refresh 1");
  for (const host::FrameSet::Range& r : options.frames.ranges()) {
    require(r.first >= 1 && r.first <= r.last, "frame ranges forward from 1");
  }
  require(show || (options.only.empty() && options.from.empty()), "--only and --from in shows");
  return 0;
}
