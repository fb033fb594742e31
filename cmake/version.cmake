# The version header is generated from the project version into the build
# tree, seen by the library's own sources and by consumers of the build tree,
# and installed beside the other headers.
set(TARNWICK_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${PROJECT_SOURCE_DIR}/include/tarnwick/version.h.in
  ${TARNWICK_GENERATED_INCLUDE}/tarnwick/version.h @ONLY)
target_include_directories(tarnwick_core PUBLIC $<BUILD_INTERFACE:${TARNWICK_GENERATED_INCLUDE}>)
target_include_directories(tarnwick PUBLIC $<BUILD_INTERFACE:${TARNWICK_GENERATED_INCLUDE}>)
