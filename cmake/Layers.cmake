# One static library per layer. Each sees only its own headers and, through
# the layers it links, theirs: the headers are linked into a folder of the
# build per layer, so an include of a layer above or beside fails to compile.
#
#   virmal_layer(TARGET FOLDER [EXCLUDE file.cpp...] [LINKS target...])
# FOLDER is the include prefix ("world", "tick/parallel"); the sources are the
# folder's own *.cpp, so a new file needs no edit here.
function(virmal_layer target folder)
  cmake_parse_arguments(L "" "" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(name ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endforeach()
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${L_LINKS})
endfunction()
