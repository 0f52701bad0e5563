#include "programs/demo/catalog.hpp"

#include "programs/slideshow/slideshow.hpp"

namespace programs {

std::span<const CatalogEntry> catalog() {
  static constexpr CatalogEntry entries[] = {
      {"slideshow", &slideshow::run},
  };
  return entries;
}

}  // namespace programs
