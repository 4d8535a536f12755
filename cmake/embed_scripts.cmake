# Run with -DOUTPUT=<file.cpp> -DINPUTS=<a.js;b.js> -DHEADER=<folder/name.h>
# -DNAMESPACE=<a::b>: writes one C++ source that holds every input as a byte
# array behind a std::string_view named after the file, in that namespace,
# declared by that header. Bytes rather than string literals, so no script
# text can end a literal, and the text is the file's to the last byte.
set(content "// Generated from page scripts (*.js) at build time; do not edit.\n")
string(APPEND content "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(views "")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # One line of bytes per line of script keeps the generated file readable.
  string(REPLACE "'\\x0a'," "'\\x0a',\n  " bytes "${bytes}")
  string(APPEND content "constexpr char ${name}_bytes[] = {\n  ${bytes}'\\0'};\n")
  string(APPEND views "extern const std::string_view ${name}(${name}_bytes, ${size});\n")
endforeach()
string(APPEND content "}  // namespace\n\n${views}\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT} "${content}")
