#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include "host/recorders.hpp"
#include "media/png_file.hpp"
#include "platform/pc.hpp"
#include "tests/host/support.hpp"
#include "tests/host/test_program.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using host_test::TempDir;
using testing_support::RecordingSink;

constexpr std::size_t pixels = 320 * 200;

std::uint8_t to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

std::unique_ptr<host::OutputStream> stream(const std::string& path) {
  auto out = std::make_unique<host::OutputStream>();
  std::string error;
  EXPECT_TRUE(out->open(path, error)) << error;
  return out;
}

// The test program run once with every recorder and a sink that keeps every frame.
struct RecordedRun {
  TempDir dir;
  RecordingSink sink{[](std::uint32_t) { return true; }};
  std::string frames = dir / "frames";
  std::string trace = dir / "trace.jsonl";
  std::string video = dir / "video.y4m";
  int exit_code = 0;

  RecordedRun() {
    std::filesystem::create_directory(frames);
    auto pc = std::make_unique<platform::Pc>();
    host::PngRecorder png(frames, {});
    host::TraceRecorder tracer(stream(trace));
    host::VideoRecorder videoer(stream(video));
    pc->add_sink(png);
    pc->add_sink(tracer);
    pc->add_sink(videoer);
    pc->add_sink(sink);
    exit_code = platform::run_program(*pc, &host_test::run);
    tracer.finish();
    videoer.finish();
    EXPECT_EQ(png.error(), "");
    EXPECT_EQ(tracer.error(), "");
    EXPECT_EQ(videoer.error(), "");
  }
};

void expect_png_is(const std::string& path, const platform::Frame& f) {
  media::IndexedImage image;
  ASSERT_TRUE(media::read_indexed_png(path, image)) << path;
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  ASSERT_EQ(image.pixels.size(), pixels);
  EXPECT_EQ(std::memcmp(image.pixels.data(), f.pixels.data(), pixels), 0) << path;
  for (std::size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(image.palette[i], to_8bit(f.dac[i])) << path << " palette component " << i;
  }
}

TEST(HostPngRecorder, EachFrameAndTheFinalOneDecodeToWhatWasComposed) {
  const RecordedRun run;
  ASSERT_EQ(run.exit_code, 1);
  ASSERT_GE(run.sink.kept.size(), 6u);
  for (const auto& [refresh, frame] : run.sink.kept) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06u.png", refresh);
    expect_png_is(run.frames + name, frame);
  }
  expect_png_is(run.frames + "/final.png", run.sink.last);

  // The final picture as the program left it: scrolled by one row, its own colours.
  media::IndexedImage final_image;
  ASSERT_TRUE(media::read_indexed_png(run.frames + "/final.png", final_image));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t want = y < 199 ? host_test::pattern(x, y + 1) : 0;
      ASSERT_EQ(final_image.pixels[static_cast<std::size_t>(320 * y + x)], want) << x << "," << y;
    }
  }
  for (const auto& e : {host_test::dac_entries[0], host_test::dac_entries[1],
                        host_test::dac_entries[2], host_test::tail_entry}) {
    EXPECT_EQ(final_image.palette[3u * e.index], to_8bit(e.r));
    EXPECT_EQ(final_image.palette[3u * e.index + 1], to_8bit(e.g));
    EXPECT_EQ(final_image.palette[3u * e.index + 2], to_8bit(e.b));
  }
  EXPECT_EQ(final_image.palette[3 * 15], 255);  // the default palette's white is kept
  // Only whole pictures are left: no temporary files.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(run.frames)) {
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    ++files;
  }
  EXPECT_EQ(files, run.sink.kept.size() + 1);
}

// The kept encoder's pictures, one after another, decode to their own pixels
// and palette: new pixels, the same pixels in new colours (the compressed data
// reused), back to earlier pixels, and the same bytes in another shape; sparse
// pictures (flat, or wide bands: few bytes unlike the one before) and busy ones,
// which are deflated each their own way.
TEST(HostPngEncoder, EveryPictureDecodesToItsPixelsAndPalette) {
  const TempDir dir;
  std::mt19937 rng(3);
  const auto picture = [&](int kind, int width = 320, int height = 200) {
    media::IndexedImage image;
    image.width = width;
    image.height = height;
    const auto w = static_cast<std::size_t>(width);
    image.pixels.resize(w * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const std::size_t x = i % w, y = i / w;
      image.pixels[i] = static_cast<std::uint8_t>(kind == 0   ? 0
                                                  : kind == 1 ? (x / 8 + y / 5)
                                                  : kind == 2 ? rng()
                                                  : kind == 3 ? (x * y) >> 6
                                                              : (x / 16 + y / 5));
    }
    for (auto& c : image.palette) c = static_cast<std::uint8_t>(rng());
    return image;
  };
  std::vector<media::IndexedImage> course = {picture(1), picture(1), picture(0),
                                             picture(2), picture(3), picture(4)};
  course[1].pixels = course[0].pixels;  // a fade: the same pixels, new colours
  course.push_back(course[0]);          // back to the first picture
  course.push_back(course[3]);
  course.back().palette = course[4].palette;
  course.push_back(course.back());  // the same bytes as 200 rows of 320, now 320 rows of 200
  std::swap(course.back().width, course.back().height);
  course.push_back(picture(2, 7, 3));
  for (const int level : {1, 6}) {
    media::IndexedPngEncoder encoder(level);
    for (std::size_t k = 0; k < course.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "level " << level << " picture " << k);
      const media::IndexedImage& want = course[k];
      const std::string path = dir / (std::to_string(k) + ".png");
      const auto& bytes = encoder.encode(want.width, want.height, want.pixels.data(), want.palette);
      ASSERT_TRUE(media::write_file_whole(path, bytes));
      media::IndexedImage got;
      ASSERT_TRUE(media::read_indexed_png(path, got));
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      EXPECT_EQ(got.pixels, want.pixels);
      EXPECT_EQ(got.palette, want.palette);
    }
  }
}

// How far a conversion lies from BT.601 limited range, for 8-bit R'G'B'.
double bt601_error(const host::Yuv& got, int r, int g, int b) {
  const double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
  const double cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
  const double cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
  return std::max({std::abs(got.y - y), std::abs(got.cb - cb), std::abs(got.cr - cr)});
}

TEST(HostVideoRecorder, ColoursAreBt601LimitedRange) {
  EXPECT_EQ(host::rgb_to_yuv(0, 0, 0).y, 16);
  EXPECT_EQ(host::rgb_to_yuv(255, 255, 255).y, 235);
  EXPECT_EQ(host::rgb_to_yuv(0, 0, 255).cb, 240);
  EXPECT_EQ(host::rgb_to_yuv(255, 0, 0).cr, 240);
  // Every colour the DAC can show, within one step of the exact figures.
  double worst = 0;
  for (std::uint8_t r = 0; r < 64; ++r) {
    for (std::uint8_t g = 0; g < 64; ++g) {
      for (std::uint8_t b = 0; b < 64; ++b) {
        const host::Yuv c = host::rgb_to_yuv(to_8bit(r), to_8bit(g), to_8bit(b));
        worst = std::max(worst, bt601_error(c, to_8bit(r), to_8bit(g), to_8bit(b)));
      }
    }
  }
  EXPECT_LE(worst, 1.0);
}

// The conversion's exact bytes: the primaries and greys, and colours whose
// sums fall at a rounding step of each component, where a rounding constant
// one off gives another value.
TEST(HostVideoRecorder, ColoursConvertToTheirExactYCbCr) {
  const struct {
    const char* name;
    std::uint8_t r, g, b;
    std::uint8_t y, cb, cr;
  } cases[] = {
      {"black", 0, 0, 0, 16, 128, 128},
      {"white", 255, 255, 255, 235, 128, 128},
      {"red", 255, 0, 0, 82, 90, 240},
      {"green", 0, 255, 0, 144, 54, 34},
      {"blue", 0, 0, 255, 41, 240, 110},
      {"mid grey", 130, 130, 130, 128, 128, 128},
      {"the default palette's brown", 170, 85, 0, 103, 78, 171},
      {"luma just below a step", 0, 28, 219, 51, 216, 102},
      {"luma just at a step", 0, 28, 4, 31, 122, 117},
      {"blue-difference at a step", 0, 0, 8, 17, 132, 127},
      {"red-difference at a step", 0, 8, 8, 21, 129, 125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::Yuv got = host::rgb_to_yuv(c.r, c.g, c.b);
    EXPECT_EQ(int{got.y}, int{c.y});
    EXPECT_EQ(int{got.cb}, int{c.cb});
    EXPECT_EQ(int{got.cr}, int{c.cr});
  }
}

TEST(HostVideoRecorder, StreamIsAHeaderAndOneWholeFramePerRefresh) {
  const RecordedRun run;
  const std::string y4m = host_test::read_file(run.video);
  const std::string header = "YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C444\n";
  ASSERT_EQ(y4m.compare(0, header.size(), header), 0) << y4m.substr(0, 60);
  const std::size_t record = 6 + 3 * pixels;
  const std::size_t frames = run.sink.kept.size();
  ASSERT_EQ(y4m.size(), header.size() + frames * record);

  std::size_t at = header.size();
  for (const auto& [refresh, f] : run.sink.kept) {
    SCOPED_TRACE(refresh);
    ASSERT_EQ(y4m.compare(at, 6, "FRAME\n"), 0);
    const auto* y = reinterpret_cast<const std::uint8_t*>(y4m.data() + at + 6);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::size_t c = 3u * f.pixels[i];
      const host::Yuv want =
          host::rgb_to_yuv(to_8bit(f.dac[c]), to_8bit(f.dac[c + 1]), to_8bit(f.dac[c + 2]));
      ASSERT_EQ(y[i], want.y) << "pixel " << i;
      ASSERT_EQ(y[pixels + i], want.cb) << "pixel " << i;
      ASSERT_EQ(y[2 * pixels + i], want.cr) << "pixel " << i;
    }
    at += record;
  }
}

// A repeated refresh writes its record again; one with the same pixels in
// other colours does not pass for it.
TEST(HostVideoRecorder, RepeatsAndColourChangesEachMakeTheirOwnRecord) {
  const TempDir dir;
  auto frame = std::make_unique<platform::Frame>();
  for (std::size_t i = 0; i < pixels; ++i) frame->pixels[i] = static_cast<std::uint8_t>(i % 7);
  frame->dac = platform::default_palette();
  {
    host::VideoRecorder video(stream(dir / "v.y4m"));
    video.frame(*frame);
    video.frame(*frame);
    frame->dac[3 * 2] = 63;  // entry 2 turns from green to yellow
    video.frame(*frame);
    frame->pixels[5] = 1;
    video.frame(*frame);
    video.program_end(*frame, 1);
    video.finish();
    EXPECT_EQ(video.error(), "");
  }
  const std::string y4m = host_test::read_file(dir / "v.y4m");
  const std::size_t header = std::strlen(host::VideoRecorder::header);
  const std::size_t record = 6 + 3 * pixels;
  ASSERT_EQ(y4m.size(), header + 4 * record);
  const auto rec = [&](std::size_t k) { return y4m.substr(header + k * record, record); };
  EXPECT_EQ(rec(0), rec(1));
  const auto cb_at = [&](std::size_t k, std::size_t i) {
    return static_cast<std::uint8_t>(rec(k)[6 + pixels + i]);
  };
  const host::Yuv green = host::rgb_to_yuv(0, to_8bit(0x2A), 0);
  const host::Yuv yellow = host::rgb_to_yuv(255, to_8bit(0x2A), 0);
  EXPECT_EQ(cb_at(1, 2), green.cb);
  EXPECT_EQ(cb_at(2, 2), yellow.cb);
  EXPECT_EQ(cb_at(2, 5), cb_at(2, 12));  // pixel 5 is index 5, as pixel 12 is
  EXPECT_EQ(cb_at(3, 5), cb_at(3, 1));   // now index 1
  EXPECT_EQ(rec(2).compare(6 + pixels + 6, pixels - 6, rec(3), 6 + pixels + 6, pixels - 6), 0);
}

TEST(HostTraceRecorder, LinesDescribeEveryRefreshTheModeSetAndTheExit) {
  const RecordedRun run;
  const std::string text = host_test::read_file(run.trace);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  const auto lines = host_test::lines_of(text);
  ASSERT_EQ(lines.size(), 1 + run.sink.headers.size() + 1);

  const auto mode = host_test::parse_trace_line(lines.front());
  ASSERT_EQ(host_test::keys_of(mode), (std::vector<std::string>{"mode", "time_us"}));
  EXPECT_EQ(mode[0].second, "19");
  EXPECT_EQ(mode[1].second, std::to_string(run.sink.mode_sets.at(0) / 1000));

  const std::vector<std::string> refresh_keys{"refresh", "time_us",    "start",      "offset",
                                              "chain4",  "dac_writes", "mem_writes", "port_writes"};
  for (std::size_t k = 0; k < run.sink.headers.size(); ++k) {
    const auto& h = run.sink.headers[k];
    SCOPED_TRACE(lines[k + 1]);
    const auto f = host_test::parse_trace_line(lines[k + 1]);
    ASSERT_EQ(host_test::keys_of(f), refresh_keys);
    EXPECT_EQ(f[0].second, std::to_string(h.refresh));
    EXPECT_EQ(f[1].second, std::to_string(h.time_ns / 1000));
    EXPECT_EQ(f[2].second, std::to_string(h.start));
    EXPECT_EQ(f[3].second, std::to_string(h.offset));
    EXPECT_EQ(f[4].second, h.chain4 ? "true" : "false");
    EXPECT_EQ(f[5].second, std::to_string(h.dac_writes));
    EXPECT_EQ(f[6].second, std::to_string(h.mem_writes));
    EXPECT_EQ(f[7].second, std::to_string(h.port_writes));
  }
  // What the program did shows through: the scroll in the last frames, all its writes.
  ASSERT_FALSE(run.sink.headers.empty());
  const auto& last = run.sink.headers.back();
  EXPECT_EQ(last.start, host_test::scrolled_start);
  EXPECT_EQ(last.offset, 40);
  EXPECT_TRUE(last.chain4);

  // The exit line: the final frame's display and the traffic after the last
  // refresh line (the tail DAC entry), so each count sums to the whole run.
  const auto exit = host_test::parse_trace_line(lines.back());
  std::vector<std::string> exit_keys{"exit", "refresh", "time_us"};
  exit_keys.insert(exit_keys.end(), refresh_keys.begin() + 2, refresh_keys.end());
  ASSERT_EQ(host_test::keys_of(exit), exit_keys);
  EXPECT_EQ(exit[0].second, "1");
  EXPECT_EQ(exit[1].second, std::to_string(last.refresh));
  EXPECT_EQ(exit[2].second, std::to_string(run.sink.last.time_ns / 1000));
  EXPECT_EQ(exit[3].second, std::to_string(host_test::scrolled_start));
  EXPECT_EQ(exit[4].second, "40");
  EXPECT_EQ(exit[5].second, "true");
  EXPECT_EQ(exit[6].second, "3");  // the tail entry's components
  EXPECT_EQ(exit[7].second, "0");
  EXPECT_EQ(exit[8].second, "4");
  std::uint64_t dac = 0, mem = 0, ports = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto f = host_test::parse_trace_line(lines[k]);
    ASSERT_EQ(f.size(), k + 1 < lines.size() ? 8u : 9u) << lines[k];
    const std::size_t first_count = f.size() - 3;
    dac += std::stoull(f[first_count].second);
    mem += std::stoull(f[first_count + 1].second);
    ports += std::stoull(f[first_count + 2].second);
  }
  EXPECT_EQ(dac, host_test::dac_writes);
  EXPECT_EQ(mem, host_test::mem_writes);
  EXPECT_EQ(ports, host_test::port_writes);
}

// The probe that checks the record folder is written as the pictures are:
// a link left at a name the run might use leads nowhere.
TEST(HostJson, StringsAreValidJsonWhateverTheirBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c\n\x1f\x7f", "\"a\\\"b\\\\c\\u000a\\u001f\\u007f\""},
      // Well-formed UTF-8 stays as it is: two, three and four bytes, the edges.
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\x9f\xbf \xf4\x8f\xbf\xbf",
       "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\x9f\xbf \xf4\x8f\xbf\xbf\""},
      // A byte of another encoding, overlong forms, a surrogate, past U+10FFFF,
      // a sequence cut short: each bad byte one replacement character.
      {"\xff", "\"\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"a\xe2\x82", "\"a\\ufffd\\ufffd\""},
      {"\xe2\x82\xe2\x82\xac", "\"\\ufffd\\ufffd\xe2\x82\xac\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(host::json_string(text), want) << want;
}

TEST(HostRecordDir, TheProbeNeverWritesThroughALink) {
  const TempDir dir;
  const std::string victim = dir / "victim";
  std::ofstream(victim) << "precious";
  const std::string frames = dir / "frames";
  std::filesystem::create_directory(frames);
  std::filesystem::create_symlink(victim, frames + "/.probe-" + std::to_string(::getpid()));
  host::RecordDir record;
  EXPECT_EQ(record.prepare(frames), "");
  EXPECT_EQ(host_test::read_file(victim), "precious");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(frames)) ++entries;
  EXPECT_EQ(entries, 1u) << "the probe was left behind";
}

TEST(HostRecordDir, DiscardTakesBackOnlyTheFoldersItMade) {
  const TempDir dir;
  std::filesystem::create_directory(dir / "old");
  host::RecordDir record;
  ASSERT_EQ(record.prepare(dir / "old/new/frames"), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "old/new/frames"));
  record.discard();
  EXPECT_FALSE(std::filesystem::exists(dir / "old/new"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "old"));
}

}  // namespace
