# The https tests also run the mfp-emulator program with --tls.
target_compile_definitions(${target} PRIVATE MFP_EMULATOR_PROGRAM="$<TARGET_FILE:mfp-emulator>")
add_dependencies(${target} mfp-emulator)
