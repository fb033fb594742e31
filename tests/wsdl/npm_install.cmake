# Installs the node clients' packages (package.json, package-lock.json in
# SOURCE) into TARGET/node_modules with npm ci, exactly as locked.
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json DESTINATION ${TARGET})
find_program(NPM npm)
if(NOT NPM)
  message(FATAL_ERROR "npm is not installed (scripts/deps --test installs it)")
endif()
execute_process(
  COMMAND ${NPM} ci --no-audit --no-fund --prefer-offline
  WORKING_DIRECTORY ${TARGET}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${result})")
endif()
