# orvik_layer(<name> SOURCES <files...> [USES <layers...>] [LIBS <libraries...>])
#
# One layer folder of src/ as the static library orvik_<name>. Its headers are reached as
# "<name>/File.h" through an include folder of its own that holds only this layer, so a file
# sees the headers of its own layer and of the layers it USES (and theirs, below them) and no
# others: an include of a layer above or beside fails to compile. USES names layers (common,
# database, ...); LIBS names other libraries the layer's files call.
function(orvik_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;USES;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "orvik_layer(${name}): no SOURCES")
  endif()
  set(target orvik_${name})
  add_library(${target} STATIC ${L_SOURCES})
  set(include_root ${CMAKE_CURRENT_BINARY_DIR}/layer-include)
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_root})
  set(used)
  foreach(layer IN LISTS L_USES)
    if(NOT TARGET orvik_${layer})
      message(FATAL_ERROR "orvik_layer(${name}): layer ${layer} is not defined below it")
    endif()
    list(APPEND used orvik_${layer})
  endforeach()
  target_link_libraries(${target} PUBLIC ${used} ${L_LIBS})
endfunction()
