/*
 * Models the VGA adapter's stores, port accesses and scan-out on four planes kept interleaved, one
 * 32-bit word per plane offset. Constant tables hold a routing plan for each addressing mode and
 * mask, and a register write that affects routing only moves a pointer into them, so a store has
 * little left to decide. Stores that need the graphics controller's data path, or that a watch
 * must see, are steered by a special plan to the slow path, which works from the registers and
 * latches. The run functions pick the widest word writes the current plan permits and otherwise go
 * store by store. Scan-out reads the same words through the CRT controller's address mapping. Mode
 * setting must come first, since it gives the plan pointers their first values.
 */
#include "platform/vga.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// Standard mode 13h register values.
constexpr std::array<std::uint8_t, 5> mode_13h_sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E};
// Index 5 (40h) has its write mode bits clear and index 8 is FFh, with no rotate and no Set/Reset.
// set_mode_13h relies on this when it sets data_path_ to false without testing the registers.
constexpr std::array<std::uint8_t, 9> mode_13h_graphics = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                           0x40, 0x05, 0x0F, 0xFF};
// Index 13h is 28h, so a display row is 2 * 40 = 80 counts long, and index 14h is 40h, which
// selects double-word addressing. The line compare spread over indices 18h, 07h and 09h comes to
// 3FFh, beyond the 400 displayed lines.
constexpr std::array<std::uint8_t, 25> mode_13h_crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

// Sixteen red, green, blue triples of 6-bit components, flat so that default_palette can copy them
// straight onto entries 0 to 15.
constexpr std::array<std::uint8_t, 48> ega_colours = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x2A, 0x2A, 0x00, 0x00, 0x2A,
    0x00, 0x2A, 0x2A, 0x15, 0x00, 0x2A, 0x2A, 0x2A, 0x15, 0x15, 0x15, 0x15, 0x15, 0x3F, 0x15, 0x3F,
    0x15, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x3F, 0x3F, 0x3F};
constexpr std::array<std::uint8_t, 16> grey_levels = {
    0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Nine blocks of 24 hues: three intensities, each at high, medium and low saturation.
constexpr std::array<std::array<std::uint8_t, 5>, 9> hue_block_levels = {{
    {0x00, 0x10, 0x1F, 0x2F, 0x3F},
    {0x1F, 0x27, 0x2F, 0x37, 0x3F},
    {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C},
    {0x0E, 0x11, 0x15, 0x18, 0x1C},
    {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10},
    {0x08, 0x0A, 0x0C, 0x0E, 0x10},
    {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
}};

// The word of a 32-bit little- or big-endian value that holds byte p of its
// memory image, so a lane mask works on the interleaved planes as stored.
constexpr std::uint32_t lane_of_plane(unsigned p) {
  // Plane 1 gives 0000FF00h on a little-endian host and 00FF0000h on a big-endian one: in both,
  // the byte at memory address 1 of the word. Code that reaches the same words through byte
  // pointers depends on this.
  const unsigned shift = std::endian::native == std::endian::little ? 8 * p : 8 * (3 - p);
  return 0xFFu << shift;
}

// Widens a mask of one bit per plane to one byte per plane. Mask 5 (planes 0 and 2) gives
// 00FF00FFh on a little-endian host.
constexpr std::uint32_t lanes_of_mask(unsigned mask) {
  std::uint32_t lanes = 0;
  for (unsigned p = 0; p < 4; ++p) {
    if ((mask >> p) & 1u) lanes |= lane_of_plane(p);
  }
  return lanes;
}

// Memory Mode's addressing, as Vga::update_plans numbers it.
enum Addressing : unsigned { chain_4 = 0, unchained = 1, odd_even = 2 };

}  // namespace

// Every write plan, by addressing and Map Mask.
constinit const std::array<Vga::WritePlan, 3 * 16> Vga::write_plans_ = [] {
  // Value-initialised, so general stays false throughout, and grouped and chained stay false for
  // the unchained and odd/even plans. The index is addressing * 16 + Map Mask, the layout
  // update_plans and write_general count on.
  std::array<Vga::WritePlan, 3 * 16> plans{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    Vga::WritePlan& chained = plans[chain_4 * 16 + mask];
    Vga::WritePlan& plain = plans[unchained * 16 + mask];
    Vga::WritePlan& paired = plans[odd_even * 16 + mask];
    chained.chained = true;
    chained.grouped = true;
    chained.address_mask = chain4_offset_mask;
    plain.address_mask = 0xFFFF;
    // Odd/even addressing drops bit 0 of the CPU offset: offsets 4 and 5 both reach plane offset
    // 4, the first in planes 0 and 2, the second in planes 1 and 3.
    paired.address_mask = 0xFFFE;
    chained.group_lanes = plain.group_lanes = paired.group_lanes = lanes_of_mask(mask);
    for (unsigned i = 0; i < 4; ++i) {
      chained.lanes[i] = lanes_of_mask(mask & (1u << i));  // the plane the low bits name
      plain.lanes[i] = lanes_of_mask(mask);                // every enabled plane
      paired.lanes[i] = lanes_of_mask(mask & ((i & 1u) ? 0x0Au : 0x05u));  // odd or even pair
    }
  }
  return plans;
}();

// The general plan: chained with no lanes, so that the fast paths' own tests
// lead to write_general. Its routing is worked out there.
constinit const std::array<Vga::WritePlan, 16> Vga::general_plans_ = [] {
  // Sixteen equal entries, so that a Map Mask write can index this row as it indexes an ordinary
  // one, and the general plan stays selected whatever the mask.
  std::array<Vga::WritePlan, 16> plans{};
  for (Vga::WritePlan& plan : plans) {
    // Must not be FFFFh: write_bytes and fill_words choose write_words by that value without
    // looking at chained, and would then bypass the data path.
    plan.address_mask = chain4_offset_mask;
    plan.chained = true;
    plan.general = true;
  }
  return plans;
}();

// Every read plan, by read mode, addressing and Read Map Select. Read mode 1
// answers the colour compare; its plane is what peek_memory reads.
constinit const std::array<Vga::ReadPlan, 2 * 3 * 4> Vga::read_plans_ = [] {
  std::array<Vga::ReadPlan, 2 * 3 * 4> plans{};
  for (unsigned mode = 0; mode < 2; ++mode) {
    for (unsigned select = 0; select < 4; ++select) {
      // Each read mode takes 12 plans, three addressings of four selects. Read mode 1, unchained,
      // select 2 is 12 + 4 + 2 = 18.
      const unsigned first = mode * 12 + select;
      Vga::ReadPlan& chained = plans[first + chain_4 * 4];
      Vga::ReadPlan& plain = plans[first + unchained * 4];
      Vga::ReadPlan& paired = plans[first + odd_even * 4];
      chained.address_mask = chain4_offset_mask;
      plain.address_mask = 0xFFFF;
      paired.address_mask = 0xFFFE;
      for (unsigned i = 0; i < 4; ++i) {
        chained.plane[i] = static_cast<std::uint8_t>(i);  // Read Map Select is ignored
        plain.plane[i] = static_cast<std::uint8_t>(select);
        // Bit 0 of the CPU offset replaces bit 0 of the select: with select 3, an even offset
        // reads plane 2 and an odd one plane 3.
        paired.plane[i] = static_cast<std::uint8_t>((select & 2u) | (i & 1u));
      }
      for (Vga::ReadPlan* plan : {&chained, &plain, &paired}) {
        plan->compare = mode == 1;
        // The plan's own index less its mode's 12 entries, so plan 18 names plan 6. peek_memory
        // uses it to find a plane even while colour compare reads are on.
        plan->plain = static_cast<std::uint8_t>(plan - plans.data() - 12 * mode);
      }
    }
  }
  return plans;
}();

namespace {

constexpr std::size_t row_groups = screen_width / 4;

// Each group of four pixels is the four planes' bytes at one offset, which the
// interleaved memory keeps together: one 4-byte copy per group.
template <scan::Unit unit>
void scan_out(const std::uint8_t* memory, std::uint16_t start, std::uint8_t offset,
              std::uint8_t* pixels) {
  // The enumerator's value is the number of plane offsets per count, which is also the distance in
  // words between neighbouring groups.
  constexpr auto stride = static_cast<unsigned>(unit);
  for (unsigned y = 0; y < screen_height; ++y) {
    const std::uint16_t row = scan::row_counter(start, offset, y);
    std::uint8_t* out = pixels + y * screen_width;
    const std::uint16_t first = scan::address(unit, row);
    const auto last = static_cast<std::uint16_t>(row + row_groups - 1);
    // A row is far shorter than the distance between the counter's wrap points, so comparing its
    // two ends shows whether the mapping jumps inside it. In double-word mode a row starting at
    // count 3FF0h maps to FFC0h, but its last count, 403Fh, maps to 00FDh rather than 316 further
    // on, so that row is mapped group by group. The sum is not cut to 16 bits, which is what lets
    // a wrap show as a mismatch.
    if (scan::address(unit, last) == first + stride * (row_groups - 1)) {
      // The usual row: the counter's top bits stay put, so the groups lie a
      // fixed number of words apart.
      const std::uint8_t* in = memory + 4 * std::size_t{first};
      for (unsigned g = 0; g < row_groups; ++g) {
        std::memcpy(out + 4 * g, in + 4 * stride * g, 4);
      }
    } else {
      for (unsigned g = 0; g < row_groups; ++g) {
        // The counter wraps at 16 bits before it is mapped, so the address stays within the 65536
        // words.
        const std::uint16_t a = scan::address(unit, static_cast<std::uint16_t>(row + g));
        std::memcpy(out + 4 * g, memory + 4 * std::size_t{a}, 4);
      }
    }
  }
}

// Byte mode: a row is 80 consecutive offsets, so 320 consecutive bytes (in two
// pieces where it wraps at 64 KiB).
void scan_out_bytes(const std::uint8_t* memory, std::uint16_t start, std::uint8_t offset,
                    std::uint8_t* pixels) {
  for (unsigned y = 0; y < screen_height; ++y) {
    const std::uint16_t row = scan::row_counter(start, offset, y);
    std::uint8_t* out = pixels + y * screen_width;
    // A row starting at offset 65500 has 36 groups before the wrap and takes the other 44 from
    // offset 0. In a row that does not wrap, the second copy has length zero.
    const std::size_t before_wrap = std::min<std::size_t>(row_groups, 65536u - row);
    std::memcpy(out, memory + 4 * std::size_t{row}, 4 * before_wrap);
    std::memcpy(out + 4 * before_wrap, memory, 4 * (row_groups - before_wrap));
  }
}

}  // namespace

// Lays out 16 colours, 16 greys and 9 blocks of 24 hues, which fill entries 0 to 247. The
// components are 6-bit values, as the DAC stores them.
Dac default_palette() {
  Dac dac{};
  std::copy(ega_colours.begin(), ega_colours.end(), dac.begin());
  for (unsigned i = 0; i < 16; ++i) {
    for (unsigned c = 0; c < 3; ++c) dac[3 * (16 + i) + c] = grey_levels[i];
  }
  for (unsigned b = 0; b < 9; ++b) {
    const auto& s = hue_block_levels[b];
    // Walks the hue circle in six arcs of four steps: blue, magenta, red, yellow, green, cyan and
    // back towards blue. In each arc one component moves between s[0] and s[4] while the other two
    // hold still. Block 0, k = 5 gives {3Fh, 00h, 2Fh} at entry 37.
    for (unsigned k = 0; k < 24; ++k) {
      std::array<std::uint8_t, 3> rgb{};
      if (k < 4) {
        rgb = {s[k], s[0], s[4]};
      } else if (k < 8) {
        rgb = {s[4], s[0], s[8 - k]};
      } else if (k < 12) {
        rgb = {s[4], s[k - 8], s[0]};
      } else if (k < 16) {
        rgb = {s[16 - k], s[4], s[0]};
      } else if (k < 20) {
        rgb = {s[0], s[4], s[k - 16]};
      } else {
        rgb = {s[0], s[24 - k], s[4]};
      }
      std::copy(rgb.begin(), rgb.end(), dac.begin() + 3 * (32 + 24 * b + k));
    }
  }
  return dac;  // 248..255 stay black
}

namespace {

// Plane p's bit of a 4-bit register as a whole byte in p's lane.
std::uint32_t planes_of(std::uint8_t bits) {
  return lanes_of_mask(bits & bit::planes);
}

}  // namespace

// Works on the four planes at once, a byte lane for each: form the data by write mode, combine it
// with the latches, apply the Bit Mask, then store only the lanes that addressing and Map Mask
// select. It reads the registers afresh for each store, so nothing needs preparing when they
// change.
void Vga::write_general(std::uint16_t offset, std::uint8_t value) {
  const std::uint8_t mode = gc_[reg::graphics_mode] & bit::write_mode;
  const std::uint8_t rotate = gc_[reg::data_rotate] & bit::rotate_count;
  // A rotation to the right within eight bits: 81h rotated by 1 gives C0h.
  const auto rotated =
      static_cast<std::uint8_t>(rotate == 0 ? value : (value >> rotate | value << (8 - rotate)));
  const std::uint32_t set_reset = planes_of(gc_[reg::set_reset]);
  std::uint32_t data = 0;
  // The same eight mask bits are repeated in each lane, since the Bit Mask applies alike to all
  // planes.
  std::uint32_t mask = gc_[reg::bit_mask] * 0x01010101u;
  switch (mode) {
    // With Enable Set/Reset 1 and Set/Reset 1, plane 0 takes FFh whatever the CPU wrote, and the
    // other three take the rotated byte.
    case 0: {  // the rotated byte, or Set/Reset where it is enabled
      const std::uint32_t enabled = planes_of(gc_[reg::enable_set_reset]);
      data = (rotated * 0x01010101u & ~enabled) | (set_reset & enabled);
      break;
    }
    case 1:  // the latches as they are: no function, and the mask keeps them too
      data = latches_;
      break;
    case 2:  // bits 0-3 of the CPU's byte, each across its plane
      data = planes_of(value);
      break;
    // The CPU's byte supplies no data here, only a narrower mask. The logical function below still
    // applies to the Set/Reset data.
    default:  // Set/Reset, through the rotated byte ANDed with the Bit Mask
      data = set_reset;
      mask &= rotated * 0x01010101u;
      break;
  }
  if (mode != 1) {
    switch ((gc_[reg::data_rotate] & bit::logical_function) >> 3) {
      case 1:
        data &= latches_;
        break;
      case 2:
        data |= latches_;
        break;
      case 3:
        data ^= latches_;
        break;
      default:
        break;
    }
  }
  // Bits outside the mask come from the latches, not from the memory being written. A program that
  // means to keep them must first load from the same plane offset.
  data = (data & mask) | (latches_ & ~mask);
  // Taken from write_plans_ directly, because write_plan_ points at a general plan here, which has
  // no lanes to route by.
  const WritePlan& route =
      write_plans_[addressing() * 16 + (seq_[reg::map_mask] & bit::map_mask_planes)];
  const std::size_t at = offset & route.address_mask;
  std::uint32_t& word = words_[at];
  const std::uint32_t lanes = route.lanes[offset & 3u];
  // Planes outside the lanes keep their memory contents, unlike masked-out bits, which take the
  // latch's.
  word = (word & ~lanes) | (data & lanes);
  // Compares the plane offset after address masking, so the watched byte is found whichever CPU
  // offset reached it. A store whose lanes leave the watched plane out is not reported.
  if (watch_ != nullptr && at == watch_offset_ && (lanes & watch_lane_) != 0) [[unlikely]] {
    WriteWatch::Store s{
        .cpu_offset = offset,
        .value = value,
        .written = 0,
        .map_mask = static_cast<std::uint8_t>(seq_[reg::map_mask] & bit::map_mask_planes),
        .write_mode = mode,
        .latches = {},
        .mode_set = false};
    // A byte copy puts plane p's latch at index p on either byte order.
    std::memcpy(s.latches.data(), &latches_, 4);
    std::uint8_t bytes_now[4];
    std::memcpy(bytes_now, &word, 4);
    // Only the lane is kept for the watch, so the plane number is recovered by matching it.
    for (unsigned p = 0; p < 4; ++p) {
      if (lane_of_plane(p) == watch_lane_) s.written = bytes_now[p];
    }
    watch_->store(s);
  }
}

// The watch is held as a bare pointer and used by later stores, DAC writes and mode sets, so it
// must outlive its use here or be replaced with null first.
void Vga::watch(WriteWatch* watch, unsigned plane, std::uint16_t offset, std::uint8_t entry) {
  watch_ = watch;
  watch_lane_ = lane_of_plane(plane & 3u);
  watch_offset_ = offset;
  watch_entry_ = entry;
  // With a null watch this falls back to the data path's own need, so the fast plans return only
  // where the registers allow them.
  general_ = data_path_ || watch_ != nullptr;
  // Without this, write_plan_ would still point into the previous row and stores would miss the
  // watch, or keep taking the slow path after it ended.
  update_plans();
}

// With Colour Compare 5 and all four planes cared about, bit i of the answer is set where planes 0
// and 2 have a 1 and planes 1 and 3 a 0. If no plane is cared about, nothing can differ and the
// answer is FFh.
std::uint8_t Vga::colour_compare(std::uint32_t latches) const {
  const std::uint32_t care = planes_of(gc_[reg::colour_dont_care]);
  std::uint32_t differ = (latches ^ planes_of(gc_[reg::colour_compare])) & care;
  // The two folds OR all four lanes into the low byte, which makes the result independent of byte
  // order.
  differ |= differ >> 16;
  differ |= differ >> 8;
  return static_cast<std::uint8_t>(~differ);
}

Vga::Vga() {
  // Also gives the plan pointers their first targets; they start null, and loads and stores
  // dereference them unchecked.
  set_mode_13h();
  clear_marks();  // the power-on state is no program's writing
}

// Resets registers, memory, palette and latches but keeps an installed watch. The registers and
// general_ must be settled before update_plans, which derives the plans from them.
void Vga::set_mode_13h() {
  words_.fill(0);
  seq_.fill(0);
  gc_.fill(0);
  crtc_.fill(0);
  std::copy(mode_13h_sequencer.begin(), mode_13h_sequencer.end(), seq_.begin());
  std::copy(mode_13h_graphics.begin(), mode_13h_graphics.end(), gc_.begin());
  std::copy(mode_13h_crtc.begin(), mode_13h_crtc.end(), crtc_.begin());
  seq_index_ = gc_index_ = crtc_index_ = 0;
  dac_ = default_palette();
  pel_mask_ = 0xFF;
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_component_ = dac_read_component_ = 0;
  dac_reading_ = false;
  latches_ = 0;
  data_path_ = false;  // mode 13h's data path passes the CPU's byte through
  // A watch outlives the mode set, so stores must go on through the general plan while there is
  // one.
  general_ = watch_ != nullptr;
  update_plans();
  if (watch_ != nullptr) [[unlikely]] {
    // Reported after the palette is loaded, because the three DAC components sent next are read
    // from dac_.
    watch_->store({.cpu_offset = 0,
                   .value = 0,
                   .written = 0,
                   .map_mask = 0x0F,
                   .write_mode = 0,
                   .latches = {},
                   .mode_set = true});
    for (unsigned c = 0; c < 3; ++c) watch_->dac(c, dac_[3u * watch_entry_ + c], true);
  }
  // Counts add to what is already marked rather than replacing it, and cover the registers the
  // tables program: 5 sequencer, 9 graphics and 25 CRTC.
  for (std::size_t i = 0; i < mode_13h_sequencer.size(); ++i) ++marks_.sequencer[i];
  for (std::size_t i = 0; i < mode_13h_graphics.size(); ++i) ++marks_.graphics[i];
  for (std::size_t i = 0; i < mode_13h_crtc.size(); ++i) ++marks_.crtc[i];
  marks_.dac.fill(true);
}

void Vga::write_other_port(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case port::graphics_index:
      gc_index_ = value;
      break;
    case port::graphics_data: {
      // The index register keeps the full byte written and wraps only on use, so index 18h reaches
      // register 8 yet reads back as 18h.
      const unsigned index = gc_index_ % reg::graphics_count;
      gc_[index] = value;
      ++marks_.graphics[index];
      // A program reading a plane per dot changes only Read Map Select.
      if (index == reg::read_map_select) {
        read_plan_ = &read_plans_row_[value & bit::read_map];
        break;
      }
      // Tests the registers as they now stand, not just the one written, since any of them alone
      // can require the data path. Restoring mode 13h's values brings the fast plans back.
      data_path_ = (gc_[reg::graphics_mode] & bit::write_mode) != 0 ||
                   (gc_[reg::data_rotate] & (bit::rotate_count | bit::logical_function)) != 0 ||
                   (gc_[reg::enable_set_reset] & bit::planes) != 0 || gc_[reg::bit_mask] != 0xFF;
      general_ = data_path_ || watch_ != nullptr;
      // Needed even when general_ is unchanged: Graphics Mode also holds the read mode, which
      // picks the row of read plans.
      update_plans();
      break;
    }
    case port::crtc_index:
      crtc_index_ = value;
      break;
    case port::crtc_data:
      // Only stored: compose and describe consult these registers when they run, so no plan has to
      // be rebuilt.
      crtc_[crtc_index_ % reg::crtc_count] = value;
      ++marks_.crtc[crtc_index_ % reg::crtc_count];
      break;
    case port::dac_pel_mask:
      pel_mask_ = value;
      break;
    // Read and write positions are separate here. Setting either index restarts its own component
    // count, so a triple left half finished is abandoned.
    case port::dac_read_index:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_reading_ = true;
      break;
    case port::dac_write_index:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_reading_ = false;
      break;
    case port::dac_data:
      // Components are 6 bits; the index moves on after every third one.
      dac_[3u * dac_write_index_ + dac_write_component_] = value & 0x3F;
      // Checked before the position moves on, so that index and component still name the value
      // just stored.
      if (watch_ != nullptr && dac_write_index_ == watch_entry_) [[unlikely]]
        watch_->dac(dac_write_component_, value & 0x3F, false);
      marks_.dac[dac_write_index_] = true;
      // The index is 8 bits wide, so entry 255 is followed by entry 0 and the array position never
      // exceeds 3 * 255 + 2 = 767.
      if (++dac_write_component_ == 3) {
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      break;
    default:
      break;  // ports this model does not decode
  }
}

namespace {

// Whether an unchained run of `count` stores `stride` apart stays short of 64 KiB.
bool within_window(std::uint16_t offset, std::uint16_t stride, std::size_t count) {
  // Computed in std::size_t so that the sum cannot wrap. The count must be at least 1, which the
  // callers ensure by returning early on zero. From offset FFF0h at stride 1, 16 stores end
  // exactly at FFFFh and pass; 17 do not.
  return offset + std::size_t{stride} * (count - 1) <= 0xFFFFu;
}

}  // namespace

// Kept out of the runs' own code, which stays as it is for the plain plans.
template <typename Byte>
[[gnu::noinline, gnu::cold]] void Vga::write_general_run(std::uint16_t offset, std::uint16_t stride,
                                                         std::size_t count, Byte byte) {
  // The stores stay separate and in order, so a watch hears of each one. The cast wraps the offset
  // at 64 KiB, as for single stores.
  for (std::size_t i = 0; i < count; ++i)
    write_general(static_cast<std::uint16_t>(offset + stride * i), byte(i));
}

// offset + first must be a multiple of 4: the sum is used directly as the word index, which for
// chain-4 is the plane offset with its low bits clear. Wrapping at 64 KiB keeps that alignment.
template <typename Group>
void Vga::write_groups(std::uint16_t offset, std::size_t first, std::size_t last, Group group) {
  const std::uint32_t lanes = write_plan_->group_lanes;
  // With all planes enabled the old word is not needed, so the read and the merge are left out.
  if (lanes == ~0u) {
    for (std::size_t i = first; i < last; i += 4)
      words_[static_cast<std::uint16_t>(offset + i)] = group(i);
  } else {
    for (std::size_t i = first; i < last; i += 4) {
      std::uint32_t& word = words_[static_cast<std::uint16_t>(offset + i)];
      word = (word & ~lanes) | (group(i) & lanes);
    }
  }
}

// Uses the CPU offset as the word index and steps a pointer without wrapping. Callers must
// therefore have an address mask of FFFFh and have checked within_window.
template <typename Word>
void Vga::write_words(std::uint16_t offset, std::uint16_t stride, std::size_t count, Word word) {
  const std::uint32_t lanes = write_plan_->group_lanes;
  std::uint32_t* p = words_.data() + offset;
  if (lanes == ~0u) {
    for (std::size_t i = 0; i < count; ++i, p += stride) *p = word(i);
  } else {
    for (std::size_t i = 0; i < count; ++i, p += stride) *p = (*p & ~lanes) | (word(i) & lanes);
  }
}

template <typename Byte, typename Group>
void Vga::write_chained(std::uint16_t offset, std::size_t count, Byte byte, Group group) {
  // Only a grouped plan comes here, which is chain-4's: saying so leaves the
  // writer its chained path alone.
  Writer write = writer();
  write.chained_ = true;
  // The bytes up to the next multiple of 4, or the whole run if it is shorter. Offset 5 with 12
  // bytes gives a head of 3, whole groups up to body = 11 and a tail of 1; offset 5 with 2 bytes
  // is all head.
  const std::size_t head = std::min<std::size_t>(count, (4u - (offset & 3u)) & 3u);
  const std::size_t body = head + (count - head) / 4 * 4;
  for (std::size_t i = 0; i < head; ++i) write(static_cast<std::uint16_t>(offset + i), byte(i));
  write_groups(offset, head, body, group);
  for (std::size_t i = body; i < count; ++i) write(static_cast<std::uint16_t>(offset + i), byte(i));
}

// The general test must precede the Writer branch, because a Writer does nothing for a general
// plan. What is left for the Writer is odd/even addressing and unchained runs that wrap at 64 KiB.
void Vga::write_bytes(std::uint16_t offset, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  const auto byte = [bytes](std::size_t i) { return bytes[i]; };
  if (write_plan_->grouped) {
    // memcpy accepts a source at any alignment and keeps the bytes in memory order, so byte i + p
    // of a group lands in plane p.
    write_chained(offset, count, byte, [bytes](std::size_t i) {
      std::uint32_t w;
      std::memcpy(&w, bytes + i, 4);
      return w;
    });
  } else if (write_plan_->address_mask == 0xFFFF && within_window(offset, 1, count)) {
    // Unchained, each CPU byte has a plane word of its own: it is repeated in all four lanes, and
    // group_lanes picks the planes that take it.
    write_words(offset, 1, count, [bytes](std::size_t i) { return bytes[i] * 0x01010101u; });
  } else if (write_plan_->general) [[unlikely]] {
    write_general_run(offset, 1, count, byte);
  } else {
    const Writer write = writer();
    for (std::size_t i = 0; i < count; ++i) write(static_cast<std::uint16_t>(offset + i), bytes[i]);
  }
}

void Vga::fill_bytes(std::uint16_t offset, std::uint16_t stride, std::uint8_t value,
                     std::size_t count) {
  if (count == 0) return;
  const std::uint32_t all = value * 0x01010101u;
  // Whole groups form only when the stores are adjacent. A chain-4 fill with another stride goes
  // through the Writer, one byte at a time.
  if (write_plan_->grouped && stride == 1) {
    write_chained(
        offset, count, [value](std::size_t) { return value; }, [all](std::size_t) { return all; });
  } else if (!write_plan_->chained && write_plan_->address_mask == 0xFFFF &&
             within_window(offset, stride, count)) {
    write_words(offset, stride, count, [all](std::size_t) { return all; });
  } else if (write_plan_->general) [[unlikely]] {
    write_general_run(offset, stride, count, [value](std::size_t) { return value; });
  } else {
    const Writer write = writer();
    for (std::size_t i = 0; i < count; ++i)
      write(static_cast<std::uint16_t>(offset + stride * i), value);
  }
}

void Vga::fill_words(std::uint16_t offset, std::uint16_t value, std::size_t count) {
  if (count == 0) return;
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  const auto high = static_cast<std::uint8_t>(value >> 8);
  // Splits the words into bytes, low byte first, so the branches below can treat the run as 2 *
  // count byte stores.
  const auto byte = [low, high](std::size_t i) { return (i & 1u) ? high : low; };
  // With value 1234h at offset 5, offsets 5 to 8 receive 34h, 12h, 34h, 12h. The first whole group
  // therefore begins with the high byte, and the pattern is built from the swapped value.
  if (write_plan_->grouped) {
    // Every group starts at a byte of the same parity as the offset's.
    const std::uint32_t pattern =
        word_pattern((offset & 1u) ? static_cast<std::uint16_t>(high | low << 8) : value);
    write_chained(offset, 2 * count, byte, [pattern](std::size_t) { return pattern; });
  } else if (write_plan_->address_mask == 0xFFFF && within_window(offset, 1, 2 * count)) {
    const std::uint32_t l = low * 0x01010101u;
    const std::uint32_t h = high * 0x01010101u;
    // Equal halves, as in a fill with one colour, need no parity choice per store.
    if (low == high) {
      write_words(offset, 1, 2 * count, [l](std::size_t) { return l; });
    } else {
      write_words(offset, 1, 2 * count, [l, h](std::size_t i) { return (i & 1u) ? h : l; });
    }
  } else if (write_plan_->general) [[unlikely]] {
    write_general_run(offset, 1, 2 * count, byte);
  } else {
    const Writer write = writer();
    for (std::size_t i = 0; i < 2 * count; ++i)
      write(static_cast<std::uint16_t>(offset + i), byte(i));
  }
}

// first and last number the stores across the whole block, so a run may begin and end in mid-row.
// With 5 words a row, stores 3 to 11 become fills of 2, 5 and 2. words must not be zero when there
// is anything to store, as it is a divisor.
void Vga::fill_word_rows_slow(std::uint16_t offset, std::uint16_t pitch, std::size_t words,
                              std::uint16_t value, std::size_t first, std::size_t last) {
  while (first < last) {
    const std::size_t r = first / words;
    const std::size_t w = first % words;
    const std::size_t n = std::min(words - w, last - first);
    fill_words(static_cast<std::uint16_t>(offset + pitch * r + 2 * w), value, n);
    first += n;
  }
}

// Not const, because reading the DAC data port moves the read position on. The other reads change
// nothing.
std::uint8_t Vga::read_port(std::uint16_t port) {
  switch (port) {
    case port::sequencer_index:
      return seq_index_;
    case port::sequencer_data:
      return seq_[seq_index_ % reg::sequencer_count];
    case port::graphics_index:
      return gc_index_;
    case port::graphics_data:
      return gc_[gc_index_ % reg::graphics_count];
    case port::crtc_index:
      return crtc_index_;
    case port::crtc_data:
      return crtc_[crtc_index_ % reg::crtc_count];
    case port::dac_pel_mask:
      return pel_mask_;
    case port::dac_read_index:
      // Tells which DAC index was set last: 3 after the read index, 0 after the write index or a
      // mode set.
      return dac_reading_ ? 0x03 : 0x00;
    case port::dac_write_index:
      return dac_write_index_;
    case port::dac_data: {
      const std::uint8_t v = dac_[3u * dac_read_index_ + dac_read_component_];
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;
      }
      return v;
    }
    case port::misc_output_read:
      return 0x63;  // mode 13h clocking and sync polarity
    default:
      return 0xFF;  // nothing drives the bus
  }
}

// The start address is the caller's argument, while row offset, addressing unit, PEL mask and DAC
// are taken as they stand at the call. Register changes made partway through a frame are thus not
// seen row by row.
void Vga::compose(Frame& f, std::uint16_t start) const {
  const std::uint8_t offset = crtc_[reg::offset];
  switch (scan_unit()) {
    case scan::Unit::double_word:
      scan_out<scan::Unit::double_word>(bytes(), start, offset, f.pixels.data());
      break;
    case scan::Unit::word:
      scan_out<scan::Unit::word>(bytes(), start, offset, f.pixels.data());
      break;
    case scan::Unit::byte:
      scan_out_bytes(bytes(), start, offset, f.pixels.data());
      break;
  }
  // The DAC looks up each index through the PEL mask; mode 13h leaves it FFh.
  if (pel_mask_ != 0xFF) [[unlikely]] {
    // The mask is applied to the pixels themselves, as the frame's DAC is passed on unmasked and
    // describe does not record the mask.
    for (std::uint8_t& pixel : f.pixels) pixel &= pel_mask_;
  }
  describe(f, start);
}

void Vga::describe(Frame& f, std::uint16_t start) const {
  f.dac = dac_;
  // The start passed in, which may differ from what the start address registers hold now.
  f.start = start;
  f.offset = crtc_[reg::offset];
  f.chain4 = chain4();
}

}  // namespace platform
