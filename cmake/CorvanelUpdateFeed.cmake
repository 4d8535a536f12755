# The rule for the update feed's address, which the build applies to
# CORVANEL_UPDATE_FEED_URL: https, a host, a path, and nothing that would
# need quoting. Also a script of its own, for the test that an http address
# is refused: cmake -DFEED_URL=<address> -P CorvanelUpdateFeed.cmake
function(corvanel_check_update_feed_url url)
  if(NOT url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/[^ \t\"\\\\]*$")
    message(FATAL_ERROR "The update feed's address must be an https address (https://<host>/<path>), "
                        "not '${url}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvanel_check_update_feed_url("${FEED_URL}")
endif()
