# Records the version, the source revision and whether the tree had changes.
# The revision is read at every build (not only at configure time) by a small
# script, and the generated header is rewritten only when its text changes.
set(STRELVANE_VERSION_TEXT "${PROJECT_VERSION}")
set(STRELVANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# strelvane_build_info(TARGET DIR VERSION): the custom target TARGET writes
# DIR/build_info.h for VERSION at every build.
function(strelvane_build_info target dir version)
  file(MAKE_DIRECTORY ${dir})
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DOUTPUT=${dir}/build_info.h
      -DVERSION=${version}
      -P ${PROJECT_SOURCE_DIR}/cmake/write_build_info.cmake
    BYPRODUCTS ${dir}/build_info.h
    COMMENT "Recording the source revision"
    VERBATIM)
endfunction()

strelvane_build_info(strelvane_build_info ${STRELVANE_GENERATED_DIR} ${STRELVANE_VERSION_TEXT})

# strelvane_build_stamp_as(TARGET VERSION): an object library holding a build
# stamp (src/sys/build_stamp.cpp) with another version text, for test builds
# of a program that must differ from this build (the update tests). A program
# that links it has the stamp defined by its own objects, so the linker never
# takes the one in the `build_stamp` archive.
function(strelvane_build_stamp_as target version)
  set(dir ${STRELVANE_GENERATED_DIR}/${target})
  strelvane_build_info(${target}_info ${dir} ${version})
  add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/src/sys/build_stamp.cpp)
  add_dependencies(${target} ${target}_info)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${dir})
endfunction()
