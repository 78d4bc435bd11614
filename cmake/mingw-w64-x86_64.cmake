# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which
# std::thread needs). Programs link libgcc, libstdc++ and winpthread statically, so they
# need only the DLLs Windows itself ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TERRAVANE_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TERRAVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TERRAVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TERRAVANE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TERRAVANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine; gtest_discover_tests and ctest go through it too.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
