# Code signing of what the Windows build ships: corvanel.exe, the runtime
# step, the setup program and its uninstaller, Authenticode-signed by
# cmake/sign.sh (osslsigncode). The certificate is a PKCS#12 file named by
# the environment variable CORVANEL_SIGNING_PFX and its password is
# CORVANEL_SIGNING_PASSWORD, both read from the environment when the build
# runs (so neither reaches a command line, the cache or a build file);
# CORVANEL_TIMESTAMP_URL adds a time-stamp. Configuring without
# CORVANEL_SIGNING_PFX signs nothing.
if(NOT WIN32)
  return()
endif()

set(CORVANEL_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/sign.sh)
if(DEFINED ENV{CORVANEL_SIGNING_PFX} AND NOT "$ENV{CORVANEL_SIGNING_PFX}" STREQUAL "")
  find_program(CORVANEL_OSSLSIGNCODE osslsigncode REQUIRED)
  set(CORVANEL_SIGNING ON)
  message(STATUS "Signing: corvanel.exe, the runtime step and the setup program, with the certificate in "
                 "CORVANEL_SIGNING_PFX")
else()
  set(CORVANEL_SIGNING OFF)
  message(STATUS "No code-signing certificate (CORVANEL_SIGNING_PFX): nothing is signed")
endif()

# Signs the target's file once it is linked.
function(corvanel_sign_after_build target)
  if(CORVANEL_SIGNING)
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CORVANEL_SIGN_SCRIPT} $<TARGET_FILE:${target}> VERBATIM)
  endif()
endfunction()
