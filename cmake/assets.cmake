# add_asset_library(<target> NAMESPACE <ns> HEADER <name.hpp> ASSETS <area> <file> <size> ...)
#
# Embeds artwork files as constant std::array data. The build fails, naming the
# file, when a file's size is not the size its data area has.
function(add_asset_library target)
  cmake_parse_arguments(A "" "NAMESPACE;HEADER" "ASSETS" ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/generated/assets)
  file(MAKE_DIRECTORY ${out_dir})
  set(header ${out_dir}/${A_HEADER})
  get_filename_component(stem ${A_HEADER} NAME_WE)
  set(source ${out_dir}/${stem}.cpp)
  set(args)
  set(deps)
  list(LENGTH A_ASSETS n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET A_ASSETS ${i} area)
    list(GET A_ASSETS ${j} file)
    list(GET A_ASSETS ${k} size)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND args "${area}=${file}:${size}")
    list(APPEND deps ${file})
  endforeach()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND embed_asset --namespace ${A_NAMESPACE} --header ${header} --source ${source} ${args}
    DEPENDS embed_asset ${deps}
    COMMENT "Embedding artwork for ${target}"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
