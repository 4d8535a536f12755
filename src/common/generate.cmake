# The letter-or-digit table of common/unicode.cpp, made from the Unicode
# character database that Debian's unicode-data package installs.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CORVANEL_UCD_DIR /usr/share/unicode CACHE PATH "Folder of the Unicode character database")
foreach(ucd_file DerivedCoreProperties.txt UnicodeData.txt)
  if(NOT EXISTS ${CORVANEL_UCD_DIR}/${ucd_file})
    message(FATAL_ERROR "${CORVANEL_UCD_DIR}/${ucd_file} is missing: install Debian's unicode-data package")
  endif()
endforeach()
set(CORVANEL_UNICODE_INC ${CMAKE_CURRENT_BINARY_DIR}/generated/unicode_alphanumeric.inc)
add_custom_command(
  OUTPUT ${CORVANEL_UNICODE_INC}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/common/unicode_tables.py
          ${CORVANEL_UCD_DIR}/DerivedCoreProperties.txt ${CORVANEL_UCD_DIR}/UnicodeData.txt ${CORVANEL_UNICODE_INC}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/common/unicode_tables.py
          ${CORVANEL_UCD_DIR}/DerivedCoreProperties.txt ${CORVANEL_UCD_DIR}/UnicodeData.txt
  COMMENT "Generating the Unicode letter-or-digit table"
  VERBATIM)
target_sources(corvanel_core PRIVATE ${CORVANEL_UNICODE_INC})
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/common/unicode.cpp PROPERTIES
  OBJECT_DEPENDS ${CORVANEL_UNICODE_INC})
