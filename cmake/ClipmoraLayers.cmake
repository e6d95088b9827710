# The folders of lib/src, engine/src and shell/src are layers. Each folder is
# one library that names the folders it may include (USES); a folder sees
# only those headers and the ones they see in turn, so an include that
# reaches upward or sideways fails to compile. Folder names are unique across
# the three trees. tools/check-layers.py reads the same lines and checks
# every include against them.
set(clipmora_warnings -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wimplicit-fallthrough)
set(clipmora_layer_views "${CMAKE_BINARY_DIR}/layer-views")

# clipmora_layer(<folder> [USES <folder>...] [LIBRARIES <target>...])
# declares src/<folder> of the calling tree as the library clipmora_<folder>.
function(clipmora_layer folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBRARIES" ${ARGN})
  get_property(taken GLOBAL PROPERTY clipmora_layer_source_${folder} SET)
  if(taken)
    message(FATAL_ERROR "layer ${folder} is declared twice")
  endif()
  set_property(GLOBAL PROPERTY clipmora_layer_source_${folder} "${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}")

  set(visible ${folder})
  foreach(used ${ARG_USES})
    get_property(seen_by_used GLOBAL PROPERTY clipmora_layer_visible_${used})
    if(NOT seen_by_used)
      message(FATAL_ERROR "layer ${folder} uses ${used}, which is not declared before it")
    endif()
    list(APPEND visible ${seen_by_used})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY clipmora_layer_visible_${folder} ${visible})

  set(view "${clipmora_layer_views}/${folder}")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(seen ${visible})
    get_property(source GLOBAL PROPERTY clipmora_layer_source_${seen})
    file(CREATE_LINK "${source}" "${view}/${seen}" SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS "src/${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  add_library(clipmora_${folder} STATIC ${sources})
  target_include_directories(clipmora_${folder} PRIVATE "${view}")
  target_compile_options(clipmora_${folder} PRIVATE ${clipmora_warnings})
  list(TRANSFORM ARG_USES PREPEND clipmora_)
  target_link_libraries(clipmora_${folder} PUBLIC ${ARG_USES} ${ARG_LIBRARIES})
endfunction()

# The include folder through which a program or test of `folder` sees
# exactly what that layer sees.
function(clipmora_layer_view folder out)
  set(${out} "${clipmora_layer_views}/${folder}" PARENT_SCOPE)
endfunction()
