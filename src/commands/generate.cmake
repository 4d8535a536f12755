# The opener's page script, embedded as a string constant. Configuring again
# when the script changes keeps the constant current.
set(CORVANEL_LINK_CLICK_JS ${CMAKE_CURRENT_SOURCE_DIR}/commands/opener/link_click.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANEL_LINK_CLICK_JS})
file(READ ${CORVANEL_LINK_CLICK_JS} CORVANEL_LINK_CLICK_SOURCE)
string(FIND "${CORVANEL_LINK_CLICK_SOURCE}" ")corvanel_js\"" CORVANEL_LINK_CLICK_DELIMITER_AT)
if(NOT CORVANEL_LINK_CLICK_DELIMITER_AT EQUAL -1)
  message(FATAL_ERROR "link_click.js contains the raw-string delimiter used to embed it")
endif()
set(CORVANEL_LINK_CLICK_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/link_click_script.cpp)
file(CONFIGURE OUTPUT ${CORVANEL_LINK_CLICK_CPP} CONTENT
"// Generated from src/commands/opener/link_click.js when the build is configured.
#include \"commands/opener/link_click_script.h\"

namespace corvanel::commands {

const std::string_view LinkClickScript = R\"corvanel_js(@CORVANEL_LINK_CLICK_SOURCE@)corvanel_js\";

}  // namespace corvanel::commands
" @ONLY)
target_sources(corvanel_core PRIVATE ${CORVANEL_LINK_CLICK_CPP})
