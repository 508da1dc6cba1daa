# Writes OUTPUT, a header defining VELTRANE_BUILD_ID as the short commit of
# the tree in SOURCE_DIR ("unknown" outside a git checkout). The file is
# rewritten only when the id changed, so an unchanged tree rebuilds nothing.
find_package(Git QUIET)
set(_id "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _result ERROR_QUIET)
  if(_result EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
    set(_id "${_commit}")
  endif()
endif()
set(_content "#pragma once\n#define VELTRANE_BUILD_ID \"${_id}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
endif()
if(NOT "${_old}" STREQUAL "${_content}")
  file(WRITE "${OUTPUT}" "${_content}")
endif()
