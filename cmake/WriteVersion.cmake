# Writes the version's source file: cmake -DVERSION=... -DSOURCE_DIR=... -DOUTPUT=... -P WriteVersion.cmake
# Run on every build; configure_file leaves the file alone when nothing changed,
# so an unchanged commit rebuilds nothing.
set(VIRMAL_VERSION "${VERSION}")
set(VIRMAL_COMMIT "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  # Only a checkout of this project counts, not a repository the sources happen to sit in.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel --short HEAD
                  OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    string(REPLACE "\n" ";" lines "${lines}")
    list(LENGTH lines count)
    if(count EQUAL 2)
      list(GET lines 0 top)
      list(GET lines 1 commit)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
      if(top STREQUAL source AND commit MATCHES "^[0-9a-f]+$")
        set(VIRMAL_COMMIT "${commit}")
      endif()
    endif()
  endif()
endif()
configure_file("${SOURCE_DIR}/cmake/Version.cpp.in" "${OUTPUT}" @ONLY)
