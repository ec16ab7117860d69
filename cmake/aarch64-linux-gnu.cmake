# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), statically linked so that qemu-aarch64 runs the
# program without an ARM system root:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVIRMAL_WINDOW=OFF
#   cmake --build build-aarch64 --target virmal
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# CLI11, the command line's parser, is a header-only package of the build
# machine, but its package file points at the whole of /usr/include, whose C
# headers must not mix with the cross compiler's. The cross build gets a
# package of its own that holds the CLI11 headers alone.
set(_cli11 "${CMAKE_BINARY_DIR}/cross-cli11")
if(NOT EXISTS "${_cli11}/CLI11Config.cmake")
  file(MAKE_DIRECTORY "${_cli11}/include")
  file(CREATE_LINK /usr/include/CLI "${_cli11}/include/CLI" SYMBOLIC)
  file(WRITE "${_cli11}/CLI11Config.cmake"
       "if(NOT TARGET CLI11::CLI11)\n"
       "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
       "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${_cli11}/include\")\n"
       "endif()\n")
endif()
set(CLI11_DIR "${_cli11}" CACHE PATH "CLI11's headers for the cross build" FORCE)

# toml++, for the sweep's plans: Debian's package file imports the build machine's
# shared library, which the static ARM program cannot link. The cross build uses
# the same headers on their own, as the header-only library they also are.
set(_toml "${CMAKE_BINARY_DIR}/cross-tomlplusplus")
if(NOT EXISTS "${_toml}/tomlplusplusConfig.cmake")
  file(MAKE_DIRECTORY "${_toml}/include")
  file(CREATE_LINK /usr/include/toml++ "${_toml}/include/toml++" SYMBOLIC)
  file(WRITE "${_toml}/tomlplusplusConfig.cmake"
       "if(NOT TARGET tomlplusplus::tomlplusplus)\n"
       "  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)\n"
       "  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${_toml}/include\"\n"
       "    INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)\n"
       "endif()\n")
endif()
set(tomlplusplus_DIR "${_toml}" CACHE PATH "toml++'s headers for the cross build" FORCE)
