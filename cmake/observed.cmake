# The bus observer (platform::BusObserver) is compiled out of every library:
# what ships, is played or is benchmarked pays no check on any access. A test
# that watches the bus links observed twins instead: <lib>_observed is <lib>
# built again from its sources, include folders, definitions and options with
# PLATFORM_BUS_OBSERVER=1, each of its links that reaches the PC mapped to its
# own twin. Pc's names differ between the two builds (platform/pc.hpp), so a
# binary that mixes a twin and a plain library fails to link.

# Sets <out> to whether <target> is platform or links it, directly or not.
function(demo_reaches_platform target out)
  set(${out} FALSE PARENT_SCOPE)
  if(target STREQUAL "platform")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(imported OR NOT links)
    return()
  endif()
  foreach(link ${links})
    demo_reaches_platform(${link} reaches)
    if(reaches)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Sets <out> to what a twin links in place of <item>: the twin of a library
# that reaches the PC (made if need be), anything else as it is. An item may
# be $<LINK_ONLY:x>, as a static library lists its private links.
function(demo_observed_link item out)
  if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
    demo_observed_link(${CMAKE_MATCH_1} inner)
    set(${out} "$<LINK_ONLY:${inner}>" PARENT_SCOPE)
    return()
  endif()
  demo_reaches_platform(${item} reaches)
  if(reaches)
    demo_observed(${item})
    set(${out} ${item}_observed PARENT_SCOPE)
  else()
    set(${out} ${item} PARENT_SCOPE)
  endif()
endfunction()

# demo_observed_links(<out> <item>...): each item as demo_observed_link maps it.
function(demo_observed_links out)
  set(mapped)
  foreach(item ${ARGN})
    demo_observed_link(${item} to)
    list(APPEND mapped ${to})
  endforeach()
  set(${out} ${mapped} PARENT_SCOPE)
endfunction()

# demo_observed(<lib>): makes <lib>_observed, once.
function(demo_observed lib)
  set(twin ${lib}_observed)
  if(TARGET ${twin})
    return()
  endif()
  get_target_property(dir ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  set(absolute)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    list(APPEND absolute ${source})
  endforeach()
  add_library(${twin} STATIC ${absolute})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${lib} ${property})
    if(NOT value)
      set(value "")
    endif()
    set_property(TARGET ${twin} PROPERTY ${property} "${value}")
  endforeach()
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${lib} ${property})
    set(mapped)
    if(links)
      demo_observed_links(mapped ${links})
    endif()
    set_property(TARGET ${twin} PROPERTY ${property} "${mapped}")
  endforeach()
  # Whatever links a twin sees the same Pc as the twin.
  target_compile_definitions(${twin} PUBLIC PLATFORM_BUS_OBSERVER=1)
  # The layers check holds the twin to the rules of the library it copies.
  set_property(TARGET ${twin} PROPERTY DEMO_OBSERVED_TWIN_OF ${lib})
endfunction()
