# Turns a gettext catalogue into rows of a C++ table, for builds without gettext:
#   cmake -DPO=cli/po/zh_CN.po -DOUT=messages_zh_CN.inc -P cli/po_to_table.cmake
# Each translated entry becomes {u8"msgid", u8"msgstr"}, with the catalogue's C escapes
# kept as they are. The header, untranslated and fuzzy entries are left out, as msgfmt
# leaves them out of a .mo file. Only single messages are read (no plural forms, no
# contexts): the catalogue has none.
if(NOT PO OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DPO=FILE.po -DOUT=FILE.inc -P po_to_table.cmake")
endif()

file(READ "${PO}" text)
# CMake lists split on ";" and group on "[" "]": park them while the text is walked line
# by line.
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REPLACE "[" "@OPEN@" text "${text}")
string(REPLACE "]" "@CLOSE@" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(rows "")
set(section "")  # msgid or msgstr: where a continuation line goes
set(id "")
set(str "")
set(fuzzy FALSE)

macro(flush_entry)
  if(section STREQUAL "msgstr" AND NOT id STREQUAL "" AND NOT str STREQUAL "" AND NOT fuzzy)
    string(APPEND rows "    {u8\"${id}\",\n     u8\"${str}\"},\n")
  endif()
  set(section "")
  set(id "")
  set(str "")
  set(fuzzy FALSE)
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^#")
    # A comment starts the next entry.
    if(section STREQUAL "msgstr")
      flush_entry()
    endif()
    if(line MATCHES "^#,.*fuzzy")
      set(fuzzy TRUE)
    endif()
  elseif(line MATCHES "^msgid \"(.*)\"$")
    if(section STREQUAL "msgstr")
      flush_entry()
    endif()
    set(section msgid)
    set(id "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^msgstr \"(.*)\"$")
    set(section msgstr)
    set(str "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^\"(.*)\"$")
    if(section STREQUAL "msgid")
      string(APPEND id "${CMAKE_MATCH_1}")
    elseif(section STREQUAL "msgstr")
      string(APPEND str "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^msg")
    message(FATAL_ERROR "${PO}: only single messages are supported, not: ${line}")
  endif()
endforeach()
flush_entry()

string(REPLACE "@SEMICOLON@" ";" rows "${rows}")
string(REPLACE "@OPEN@" "[" rows "${rows}")
string(REPLACE "@CLOSE@" "]" rows "${rows}")
get_filename_component(name "${PO}" NAME)
set(content "// Made from ${name} by cli/po_to_table.cmake at build time; edit the catalogue.\n${rows}")
# Rewritten only when it changes, so that a touched catalogue recompiles nothing else.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
