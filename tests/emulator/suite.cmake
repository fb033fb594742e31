# The emulator's tests also run the mfp-emulator program and decode the files
# it serves with libpng, libtiff and libjpeg.
pkg_check_modules(MFPEMU_TEST_CODECS REQUIRED IMPORTED_TARGET libpng libtiff-4 libjpeg)
target_link_libraries(${target} PRIVATE PkgConfig::MFPEMU_TEST_CODECS)
target_compile_definitions(${target} PRIVATE MFP_EMULATOR_PROGRAM="$<TARGET_FILE:mfp-emulator>")
add_dependencies(${target} mfp-emulator)
