# The one route by which page scripts reach the program: every .js file of a
# folder becomes a std::string_view constant named after the file, in the
# given namespace, compiled into the given target. The constants are
# declared by a header written by hand (HEADER), so a script that is added
# without a declaration, or declared without a file, fails to build.
#
#   corvanel_embed_page_scripts(<target> FOLDER <dir> NAMESPACE <ns> HEADER <folder/name.h>)
function(corvanel_embed_page_scripts target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;NAMESPACE;HEADER" "")
  file(GLOB scripts CONFIGURE_DEPENDS ${arg_FOLDER}/*.js)
  string(REPLACE "::" "_" stem "${arg_NAMESPACE}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/page_scripts/${stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DINPUTS=${scripts}" -DHEADER=${arg_HEADER}
            -DNAMESPACE=${arg_NAMESPACE} -P ${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake
    DEPENDS ${scripts} ${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake
    COMMENT "Embedding the page scripts of ${arg_FOLDER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
