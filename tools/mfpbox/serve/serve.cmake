# mfpbox serve: its sources, and the page's files built into the program as
# a generated source (no build step for the page itself, nothing fetched).
pkg_check_modules(MFPBOX_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
file(GLOB MFPBOX_SERVE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
file(GLOB MFPBOX_SERVE_ASSETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/assets/*)
set(MFPBOX_SERVE_ASSETS_CPP ${CMAKE_CURRENT_BINARY_DIR}/serve_assets.cpp)
add_custom_command(
  OUTPUT ${MFPBOX_SERVE_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DASSET_DIR=${CMAKE_CURRENT_LIST_DIR}/assets
          -DOUTPUT=${MFPBOX_SERVE_ASSETS_CPP} -P ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake
  DEPENDS ${MFPBOX_SERVE_ASSETS} ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake
  COMMENT "Building the page of mfpbox serve into the program")
target_sources(mfpbox_core PRIVATE ${MFPBOX_SERVE_SOURCES} ${MFPBOX_SERVE_ASSETS_CPP})
target_link_libraries(mfpbox_core PUBLIC PkgConfig::MFPBOX_HTTPLIB)
