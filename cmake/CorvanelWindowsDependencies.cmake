# Dependencies of the Windows build. Debian packages no MinGW builds of them,
# so they are compiled here from Debian's own sources, inside the build tree:
# simdjson from its source package's single-header amalgamation, the Brotli
# decoder, zlib's inflater and libpng's reader from their source packages,
# GoogleTest from /usr/src/googletest (libgtest-dev ships it as source).
# Nothing of this is kept in the repository.
find_package(Threads REQUIRED)

set(CORVANEL_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)

# Unpacks a Debian source package (apt-get source, which needs a deb-src line:
# scripts/install-deps.sh adds one) once per build tree and returns its folder.
function(corvanel_debian_source package out_var)
  set(work ${CORVANEL_DEPS_DIR}/${package})
  file(GLOB unpacked LIST_DIRECTORIES true ${work}/${package}-*)
  list(FILTER unpacked EXCLUDE REGEX "\\.(tar|dsc|gz|xz|bz2)")
  if(NOT unpacked)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    message(STATUS "Fetching Debian's source of ${package}")
    execute_process(COMMAND apt-get source -q ${package}
                    WORKING_DIRECTORY ${work}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    file(GLOB unpacked LIST_DIRECTORIES true ${work}/${package}-*)
    list(FILTER unpacked EXCLUDE REGEX "\\.(tar|dsc|gz|xz|bz2)")
    if(NOT result EQUAL 0 OR NOT unpacked)
      message(FATAL_ERROR "apt-get source ${package} failed (run scripts/install-deps.sh first):\n${errors}")
    endif()
  endif()
  list(GET unpacked 0 folder)
  set(${out_var} ${folder} PARENT_SCOPE)
endfunction()

corvanel_debian_source(simdjson simdjson_source)
add_library(corvanel_simdjson STATIC ${simdjson_source}/singleheader/simdjson.cpp)
# Their code, their warnings: not ours to fix. The product is built for size;
# the parser stays built for speed, since messages reach tens of megabytes.
target_compile_options(corvanel_simdjson PRIVATE -w -O2)
target_include_directories(corvanel_simdjson SYSTEM PUBLIC ${simdjson_source}/singleheader)
# Without the AVX-512 kernel, which is the largest: such processors take the
# AVX2 one instead, as the parser picks at run time.
target_compile_definitions(corvanel_simdjson PUBLIC SIMDJSON_IMPLEMENTATION_ICELAKE=0)
add_library(simdjson::simdjson ALIAS corvanel_simdjson)

corvanel_debian_source(brotli brotli_source)
file(GLOB brotli_decoder_sources ${brotli_source}/c/common/*.c ${brotli_source}/c/dec/*.c)
add_library(corvanel_brotlidec STATIC ${brotli_decoder_sources})
target_compile_options(corvanel_brotlidec PRIVATE -O2)
target_include_directories(corvanel_brotlidec SYSTEM PUBLIC ${brotli_source}/c/include)
add_library(PkgConfig::BROTLIDEC ALIAS corvanel_brotlidec)

# The encoder only for the tests, which compress small asset tables of their
# own: built unoptimised, which halves its build time.
file(GLOB brotli_encoder_sources ${brotli_source}/c/enc/*.c)
add_library(corvanel_brotlienc STATIC EXCLUDE_FROM_ALL ${brotli_encoder_sources})
target_compile_options(corvanel_brotlienc PRIVATE -w -O0)
target_link_libraries(corvanel_brotlienc PUBLIC corvanel_brotlidec)
add_library(PkgConfig::BROTLIENC ALIAS corvanel_brotlienc)
# The image commands only decode PNG: zlib without its gzip file functions,
# libpng without its writer.
corvanel_debian_source(zlib zlib_source)
set(zlib_sources)
foreach(name adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
  list(APPEND zlib_sources ${zlib_source}/${name}.c)
endforeach()
add_library(corvanel_zlib STATIC ${zlib_sources})
target_compile_options(corvanel_zlib PRIVATE -w -O2)
target_include_directories(corvanel_zlib SYSTEM PUBLIC ${zlib_source})
add_library(ZLIB::ZLIB ALIAS corvanel_zlib)

corvanel_debian_source(libpng1.6 libpng_source)
set(libpng_sources)
foreach(name png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans)
  list(APPEND libpng_sources ${libpng_source}/${name}.c)
endforeach()
# The source package's default configuration, as its own builds use it, less
# every writing feature and what only those enable (its scripts/pnglibconf.dfa).
set(libpng_config_dir ${CORVANEL_DEPS_DIR}/libpng1.6/config)
file(READ ${libpng_source}/scripts/pnglibconf.h.prebuilt libpng_config)
string(REGEX REPLACE "\n#define PNG_((SIMPLIFIED_)?WRITE[A-Za-z0-9_]*|SAVE_INT_32|CONVERT_tIME)_SUPPORTED" ""
       libpng_config "${libpng_config}")
file(CONFIGURE OUTPUT ${libpng_config_dir}/pnglibconf.h CONTENT "${libpng_config}" @ONLY)
add_library(corvanel_libpng STATIC ${libpng_sources})
target_compile_options(corvanel_libpng PRIVATE -w -O2)
target_include_directories(corvanel_libpng SYSTEM PUBLIC ${libpng_source} ${libpng_config_dir})
target_link_libraries(corvanel_libpng PUBLIC corvanel_zlib)
add_library(PNG::PNG ALIAS corvanel_libpng)

# OpenSSL has no Windows build here: nothing of the program uses it, only the
# Linux build's generator and a unit test (see CorvanelWindows.cmake).
add_library(corvanel_no_openssl INTERFACE)
add_library(OpenSSL::Crypto ALIAS corvanel_no_openssl)

if(CORVANEL_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CORVANEL_DEPS_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Optimising the test framework costs more build time than it saves.
  foreach(framework gtest gtest_main gmock)
    target_compile_options(${framework} PRIVATE -O0)
  endforeach()
endif()

# Microsoft's WebView2 SDK: its header and the x64 loader library, from the
# NuGet package that scripts/install-deps.sh restores by name (the version is
# pinned in cmake/webview2-sdk.csproj).
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/webview2-sdk.csproj webview2_sdk_line REGEX "Microsoft.Web.WebView2")
string(REGEX MATCH "Version=\"\\[([^]]+)\\]\"" _ "${webview2_sdk_line}")
set(CORVANEL_WEBVIEW2_SDK_VERSION ${CMAKE_MATCH_1})
set(CORVANEL_WEBVIEW2_SDK_DIR
    ${PROJECT_SOURCE_DIR}/build/packages/microsoft.web.webview2/${CORVANEL_WEBVIEW2_SDK_VERSION}
    CACHE PATH "Folder of the restored Microsoft.Web.WebView2 NuGet package")
set(webview2_header ${CORVANEL_WEBVIEW2_SDK_DIR}/build/native/include/WebView2.h)
set(CORVANEL_WEBVIEW2_LOADER ${CORVANEL_WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll)
if(NOT EXISTS ${webview2_header} OR NOT EXISTS ${CORVANEL_WEBVIEW2_LOADER})
  message(FATAL_ERROR "Microsoft.Web.WebView2 ${CORVANEL_WEBVIEW2_SDK_VERSION} not found in "
                      "${CORVANEL_WEBVIEW2_SDK_DIR}: run scripts/install-deps.sh, or set CORVANEL_WEBVIEW2_SDK_DIR")
endif()
# The header names <EventToken.h>, which MinGW-w64 ships in lower case; on a
# case-sensitive file system a forwarding header finds it.
set(webview2_include_fixes ${CMAKE_BINARY_DIR}/webview2-include)
file(WRITE ${webview2_include_fixes}/EventToken.h "#include <eventtoken.h>\n")
add_library(corvanel_webview2_sdk INTERFACE)
target_include_directories(corvanel_webview2_sdk SYSTEM INTERFACE ${CORVANEL_WEBVIEW2_SDK_DIR}/build/native/include
                                                                  ${webview2_include_fixes})

# Everything above and the native generators, as one target, for building
# them ahead of the project itself (scripts/test-windows.sh).
add_custom_target(corvanel_dependencies)
add_dependencies(corvanel_dependencies corvanel_host_tools corvanel_simdjson corvanel_brotlidec corvanel_zlib
                 corvanel_libpng)
if(CORVANEL_BUILD_TESTS)
  add_dependencies(corvanel_dependencies corvanel_brotlienc gtest gtest_main gmock)
endif()
