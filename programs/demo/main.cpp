#include <vector>

#include "host/runner.hpp"
#include "programs/demo/catalog.hpp"

// The whole show: every program in turn on one emulated PC.
int main(int argc, char** argv) {
  std::vector<host::ShowProgram> show;
  for (const programs::CatalogEntry& p : programs::catalog()) show.push_back({p.name, p.entry});
  return host::run_show(argc, argv, "demo", show);
}
