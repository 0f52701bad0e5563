# The layers, kept by the build. A library's headers are reached through a
# folder of its own in the build tree that holds a link to its source folder
# and nothing else, so a file sees only its own folder and what its target
# links: an include of a layer it does not link (display/ including host/)
# finds no such file. Bottom up: platform; display, kernel3d; the programs;
# inspect; session; host and web. font/ and media/ sit below what uses them.
# Tests, benchmarks and fuzz targets see the whole tree.

# demo_layer(<target> <folder>...): the target's own folders, as "<folder>/x.hpp".
function(demo_layer target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# Refuses, at configure time, a target outside tests/, bench/ and fuzz/ that
# puts the whole tree on an include path: give it demo_layer instead. An
# observed twin (cmake/observed.cmake) is held to this wherever it is made.
function(demo_check_layers dir)
  set(tree_allowed FALSE)
  if(dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench|fuzz)(/|$)")
    set(tree_allowed TRUE)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(twin_of ${target} DEMO_OBSERVED_TWIN_OF)
    if(type STREQUAL "UTILITY" OR (tree_allowed AND NOT twin_of))
      continue()
    endif()
    get_target_property(own ${target} INCLUDE_DIRECTORIES)
    get_target_property(interface ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(PROJECT_SOURCE_DIR IN_LIST own OR PROJECT_SOURCE_DIR IN_LIST interface)
      message(FATAL_ERROR "${target} (${dir}) puts the whole tree on its include path; "
                          "use demo_layer(${target} <its folder>) so that it sees only what it links")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    demo_check_layers(${sub})
  endforeach()
endfunction()
