# The version both programs print comes from the project version through this header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/terravane_version.h
               @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
