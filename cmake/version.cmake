# Records the version, the source revision and whether the tree had changes.
# The revision is read at every build (not only at configure time) by a small
# script, and the generated header is rewritten only when its text changes.
set(STRELVANE_VERSION_TEXT "${PROJECT_VERSION}")
set(STRELVANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${STRELVANE_GENERATED_DIR})

add_custom_target(strelvane_build_info
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${STRELVANE_GENERATED_DIR}/build_info.h
    -DVERSION=${STRELVANE_VERSION_TEXT}
    -P ${PROJECT_SOURCE_DIR}/cmake/write_build_info.cmake
  BYPRODUCTS ${STRELVANE_GENERATED_DIR}/build_info.h
  COMMENT "Recording the source revision"
  VERBATIM)
