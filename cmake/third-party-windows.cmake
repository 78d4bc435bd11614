# Libraries for the Windows build. Debian ships zlib for MinGW; PCRE2 and minizip are
# cross-built here from Debian's own source packages, unpacked into the build folder.
# GoogleTest comes from the sources of the googletest package.
set(TERRAVANE_THIRD_PARTY ${CMAKE_BINARY_DIR}/third-party)
file(MAKE_DIRECTORY ${TERRAVANE_THIRD_PARTY}/include/minizip)

function(terravane_fetch_source package dir)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/third-party/fetch-source ${package}
                          ${TERRAVANE_THIRD_PARTY}/${dir}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not fetch Debian's source package ${package}")
  endif()
endfunction()
terravane_fetch_source(pcre2 pcre2)
terravane_fetch_source(minizip minizip)
# The tests' loopback server; Debian's -dev package holds a header that needs its
# compiled library, the source package the self-contained header.
terravane_fetch_source(cpp-httplib cpp-httplib)

# The third-party code is built with its own warnings and the default character sets.
get_directory_property(saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")

set(BUILD_SHARED_LIBS OFF)
set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(PCRE2_SHOW_REPORT OFF CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_LIBBZ2 OFF CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_LIBZ OFF CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_LIBEDIT OFF CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_LIBREADLINE OFF CACHE BOOL "" FORCE)
add_subdirectory(${TERRAVANE_THIRD_PARTY}/pcre2 ${TERRAVANE_THIRD_PARTY}/pcre2-build EXCLUDE_FROM_ALL)
add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::PCRE2 INTERFACE pcre2-8-static)

# Static like the rest: Windows ships no zlib1.dll (Wine does, which hides the import).
find_library(TERRAVANE_ZLIB_STATIC NAMES libz.a REQUIRED)
set(ZLIB_LIBRARY_RELEASE ${TERRAVANE_ZLIB_STATIC} CACHE FILEPATH "zlib, linked statically" FORCE)
find_package(ZLIB REQUIRED)
add_library(PkgConfig::ZLIB INTERFACE IMPORTED)
target_link_libraries(PkgConfig::ZLIB INTERFACE ZLIB::ZLIB)

set(minizip_dir ${TERRAVANE_THIRD_PARTY}/minizip)
foreach(header ioapi.h unzip.h zip.h crypt.h iowin32.h)
  configure_file(${minizip_dir}/${header} ${TERRAVANE_THIRD_PARTY}/include/minizip/${header} COPYONLY)
endforeach()
add_library(terravane_minizip STATIC EXCLUDE_FROM_ALL
            ${minizip_dir}/ioapi.c ${minizip_dir}/unzip.c ${minizip_dir}/zip.c ${minizip_dir}/iowin32.c)
target_include_directories(terravane_minizip PUBLIC ${TERRAVANE_THIRD_PARTY}/include
                           PRIVATE ${minizip_dir})
target_link_libraries(terravane_minizip PUBLIC ZLIB::ZLIB)
add_library(PkgConfig::MINIZIP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::MINIZIP INTERFACE terravane_minizip)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# It defines the GTest:: targets itself.
add_subdirectory(/usr/src/googletest ${TERRAVANE_THIRD_PARTY}/googletest-build EXCLUDE_FROM_ALL)

configure_file(${TERRAVANE_THIRD_PARTY}/cpp-httplib/httplib.h ${TERRAVANE_THIRD_PARTY}/include/httplib.h COPYONLY)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${TERRAVANE_THIRD_PARTY}/include)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

set_directory_properties(PROPERTIES COMPILE_OPTIONS "${saved_options}")
