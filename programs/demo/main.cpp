#include <vector>

#include "host/runner.hpp"
#include "programs/demo/catalog.hpp"

// The whole show: every program in turn on one emulated PC.
int main(int argc, char** argv) {
  std::vector<host::ShowProgram> show;
  for (const programs::CatalogEntry& p : programs::catalog()) show.push_back({p.name, p.entry});
  return host::run_show(argc, argv, "vga-demo", show,
                        "In credits, hold Esc to end the credits at the end of a line.");
}
