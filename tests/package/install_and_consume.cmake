# Run by ctest with cmake -P; see CMakeLists.txt next to it.
cmake_minimum_required(VERSION 3.25)

set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${step}: ok")
endfunction()

# Configured without an install prefix and installed with --prefix, exactly
# as the README says: everything installed must follow the prefix given then.
run("configure library" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE= -DTARNWICK_SANITIZE= -DTARNWICK_BUILD_TESTS=OFF
  -DTARNWICK_BUILD_BENCH=OFF -DTARNWICK_BUILD_EXAMPLES=OFF
  -DCMAKE_CXX_COMPILER=${CXX})
run("build library" ${CMAKE_COMMAND} --build ${build} -j 4)
run("install library" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
run("installed headers hold no thread or lock member"
  bash ${CMAKE_CURRENT_LIST_DIR}/check_headers.sh ${prefix}/include/tarnwick)

# find_package(tarnwick CONFIG) -> tarnwick::tarnwick
run("configure consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run("build consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run("run consumer (CMake package)" ${WORK_DIR}/consumer/consumer)

# pkg-config tarnwick, found where the README says: <prefix>/lib/pkgconfig
file(GLOB_RECURSE pc_files ${prefix}/*/tarnwick.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one installed tarnwick.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --cflags --libs tarnwick
  RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config failed: ${err}")
endif()
execute_process(COMMAND pkg-config --variable=libdir tarnwick
  OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND pkg-config --variable=prefix tarnwick
  OUTPUT_VARIABLE pc_prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH "${pc_prefix}" pc_prefix)
file(REAL_PATH "${prefix}" real_prefix)
if(NOT pc_prefix STREQUAL real_prefix)
  message(FATAL_ERROR "tarnwick.pc names the prefix ${pc_prefix}, installed into ${real_prefix}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run("build consumer (pkg-config)" ${CXX} -std=c++17 -Wall -Wextra -Wpedantic -Werror
  ${CONSUMER_DIR}/main.cpp ${CONSUMER_DIR}/layout.cpp ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/consumer-pc)
run("run consumer (pkg-config)" ${WORK_DIR}/consumer-pc)

# The exported headers take a different path under clang (no argument
# forwarding into the inline filter); prove it too where clang is installed.
find_program(CLANGXX clang++)
if(CLANGXX)
  run("build consumer with clang (pkg-config)" ${CLANGXX} -std=c++17 -Wall -Wextra -Wpedantic
    -Werror ${CONSUMER_DIR}/main.cpp ${CONSUMER_DIR}/layout.cpp ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/consumer-clang)
  run("run consumer built with clang" ${WORK_DIR}/consumer-clang)
endif()

# The installed command-line client finds the installed library by itself.
run("installed mfpbox" ${prefix}/bin/mfpbox --emulator users)
run("installed mfpbox version" ${prefix}/bin/mfpbox --version)

# The WSDL for clients of other stacks, where the README says.
run("installed WSDL" xmllint --noout ${prefix}/share/tarnwick/boxservice.wsdl)

# The examples, built on their own against the installed package and run
# against the demonstration emulator.
run("configure examples" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/examples
  -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_BUILD_RPATH=${libdir})
run("build examples" ${CMAKE_COMMAND} --build ${WORK_DIR}/examples)
if(EXISTS ${prefix}/bin/mfp-emulator)
  set(emulator ${prefix}/bin/mfp-emulator)
else()
  set(emulator ${build}/emulator/mfp-emulator)
endif()
run("run examples" bash ${CMAKE_CURRENT_LIST_DIR}/run_examples.sh ${emulator}
  ${WORK_DIR}/examples ${WORK_DIR}/downloads)
