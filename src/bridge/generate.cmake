# Embeds the page scripts of src/bridge/scripts/ into the core library. Each
# file becomes one constant named after it (embedded_scripts.h); the generated
# source lives in the build tree only.
file(GLOB CORVANEL_BRIDGE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scripts/*.js)
set(CORVANEL_BRIDGE_SCRIPTS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/bridge/embedded_scripts.cpp)
add_custom_command(
  OUTPUT ${CORVANEL_BRIDGE_SCRIPTS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CORVANEL_BRIDGE_SCRIPTS_SOURCE}
          "-DINPUTS=${CORVANEL_BRIDGE_SCRIPTS}"
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_scripts.cmake
  DEPENDS ${CORVANEL_BRIDGE_SCRIPTS} ${CMAKE_CURRENT_LIST_DIR}/embed_scripts.cmake
  COMMENT "Embedding the bridge page scripts"
  VERBATIM)
target_sources(corvanel_core PRIVATE ${CORVANEL_BRIDGE_SCRIPTS_SOURCE})
