# The updater's build settings. The feed's address and the public key of the
# key pair that signs it are chosen when the project is configured; each
# executable gets its own generated settings (corvanel_update_settings), so
# that the tests can build executables of other versions from the same
# objects. Without a key an executable has no updater at all.
include(CorvanelUpdateFeed)

set(CORVANEL_UPDATE_FEED_URL "https://${CORVANEL_API_HOST}/app/updates/windows-x64.json" CACHE STRING
    "Address of the signed update manifest (https only)")
set(CORVANEL_UPDATE_PUBLIC_KEY "" CACHE FILEPATH
    "PEM file of the ECDSA P-256 public key that signs the update manifest; empty: no updater")

if(WIN32)
  if(CORVANEL_UPDATE_PUBLIC_KEY)
    corvanel_check_update_feed_url("${CORVANEL_UPDATE_FEED_URL}")
    message(STATUS "Updates: ${CORVANEL_UPDATE_FEED_URL}, signed with the key in ${CORVANEL_UPDATE_PUBLIC_KEY}")
  else()
    message(STATUS "No update key (CORVANEL_UPDATE_PUBLIC_KEY): the program has no updater")
  endif()
endif()

# The key's point (X then Y) as a C initializer, from a PEM public key.
#   corvanel_update_key_bytes(PEM_FILE OUT_VAR)
function(corvanel_update_key_bytes pem out_var)
  find_program(CORVANEL_OPENSSL openssl REQUIRED)
  get_filename_component(name ${pem} NAME_WE)
  set(der ${CMAKE_BINARY_DIR}/update-keys/${name}.der)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/update-keys)
  execute_process(COMMAND ${CORVANEL_OPENSSL} pkey -pubin -in ${pem} -outform DER -out ${der}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "${pem} is not a PEM public key")
  endif()
  file(READ ${der} hex HEX)
  # A P-256 key's SubjectPublicKeyInfo: its algorithm and curve, then the
  # uncompressed point (04, X, Y).
  set(head "3059301306072a8648ce3d020106082a8648ce3d03010703420004")
  string(LENGTH "${hex}" length)
  string(FIND "${hex}" "${head}" at)
  if(NOT length EQUAL 182 OR NOT at EQUAL 0)
    message(FATAL_ERROR "${pem} is not an ECDSA P-256 public key")
  endif()
  string(SUBSTRING "${hex}" 54 128 point)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${point}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

# Adds the executable's update settings to it.
#   corvanel_update_settings(TARGET VERSION <version> [KEY <pem>] [FEED_URL <address>]
#                            [FIRST_CHECK <s>] [CHECK_EVERY <s>] [DOWNLOAD_LIMIT <s>] [WAIT_LIMIT <s>])
# The first look 60 seconds after start-up, then every 4 hours; a download
# may take 10 minutes, each wait for the server 30 seconds.
function(corvanel_update_settings target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;KEY;FEED_URL;FIRST_CHECK;CHECK_EVERY;DOWNLOAD_LIMIT;WAIT_LIMIT" "")
  set(CORVANEL_UPDATE_VERSION ${arg_VERSION})
  set(CORVANEL_UPDATE_FEED_URL ${arg_FEED_URL})
  set(CORVANEL_UPDATE_FIRST_CHECK 60)
  set(CORVANEL_UPDATE_CHECK_EVERY 14400)
  set(CORVANEL_UPDATE_DOWNLOAD_LIMIT 600)
  set(CORVANEL_UPDATE_WAIT_LIMIT 30)
  foreach(setting FIRST_CHECK CHECK_EVERY DOWNLOAD_LIMIT WAIT_LIMIT)
    if(arg_${setting})
      set(CORVANEL_UPDATE_${setting} ${arg_${setting}})
    endif()
  endforeach()
  set(CORVANEL_UPDATE_ENABLED 0)
  set(CORVANEL_UPDATE_KEY_BYTES 0)
  if(arg_KEY)
    corvanel_check_update_feed_url("${arg_FEED_URL}")
    corvanel_update_key_bytes(${arg_KEY} CORVANEL_UPDATE_KEY_BYTES)
    set(CORVANEL_UPDATE_ENABLED 1)
  endif()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/update_settings/${target}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/src/update/update_settings.cpp.in ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()
