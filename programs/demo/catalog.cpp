/*
 * Pairs each program's name with its entry point and hands the list out as a span, so callers walk
 * it in order without copying.
 */
#include "programs/demo/catalog.hpp"

#include "programs/credits/credits.hpp"
#include "programs/dotshow/cubepair/cubepair.hpp"
#include "programs/dotshow/dotcube/dotcube.hpp"
#include "programs/dotshow/tetrapair/tetrapair.hpp"
#include "programs/dotshow/texcube/texcube.hpp"
#include "programs/polygons/polygons.hpp"
#include "programs/rotozoom/rotozoom.hpp"
#include "programs/slideshow/slideshow.hpp"

namespace programs {

std::span<const CatalogEntry> catalog() {
  // Static storage keeps the array alive after the return, since the span only points at it.
  static constexpr CatalogEntry entries[] = {
      {"slideshow", &slideshow::run}, {"rotozoom", &rotozoom::run}, {"polygons", &polygons::run},
      {"texcube", &texcube::run},     {"dotcube", &dotcube::run},   {"tetrapair", &tetrapair::run},
      {"cubepair", &cubepair::run},   {"credits", &credits::run},
  };
  return entries;
}

}  // namespace programs
