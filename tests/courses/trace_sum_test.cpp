// Each program's trace accounts for all its traffic: the counts of its refresh
// lines and its exit line sum to every port write, DAC write and video memory
// store the program made, as the bus itself saw them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/recorders.hpp"
#include "programs/demo/catalog.hpp"
#include "tests/host/support.hpp"

namespace {

struct Counter : platform::BusObserver {
  std::uint64_t port_writes = 0, dac_writes = 0, mem_writes = 0;
  void access(Access kind, std::uint16_t address, std::uint32_t) override {
    if (kind == Access::out8) {
      ++port_writes;
      if (address == platform::port::dac_data) ++dac_writes;
    }
    if (kind == Access::store8 || kind == Access::store16) ++mem_writes;
  }
};

TEST(TraceTotals, EveryProgramsTraceSumsToItsWholeTraffic) {
  for (const programs::CatalogEntry& program : programs::catalog()) {
    SCOPED_TRACE(program.name);
    const host_test::TempDir dir;
    const std::string path = dir / "trace.jsonl";
    Counter bus;
    {
      auto pc = std::make_unique<platform::Pc>();
      auto out = std::make_unique<host::OutputStream>();
      std::string error;
      ASSERT_TRUE(out->open(path, error)) << error;
      host::TraceRecorder trace(std::move(out));
      pc->add_sink(trace);
      pc->set_observer(&bus);
      platform::run_program(*pc, program.entry);
      trace.finish();
      ASSERT_EQ(trace.error(), "");
    }
    std::uint64_t port_writes = 0, dac_writes = 0, mem_writes = 0, exits = 0;
    for (const std::string& line : host_test::lines_of(host_test::read_file(path))) {
      const auto fields = host_test::parse_trace_line(line);
      for (const auto& [key, value] : fields) {
        if (key == "port_writes") port_writes += std::stoull(value);
        if (key == "dac_writes") dac_writes += std::stoull(value);
        if (key == "mem_writes") mem_writes += std::stoull(value);
        if (key == "exit") ++exits;
      }
    }
    EXPECT_EQ(exits, 1u);
    EXPECT_GT(bus.port_writes, 0u);
    EXPECT_EQ(port_writes, bus.port_writes);
    EXPECT_EQ(dac_writes, bus.dac_writes);
    EXPECT_EQ(mem_writes, bus.mem_writes);
  }
}

}  // namespace
