# The embedded web files: every file of frontend/ compressed into a table that
# is compiled into the core. The generated source lives in the build tree.
if(CMAKE_CROSSCOMPILING)
  # The generator runs on the build machine (cmake/CorvanelWindows.cmake).
  corvanel_host_tool(corvanel_embed_assets embed_assets)
else()
  add_executable(corvanel_embed_assets ${PROJECT_SOURCE_DIR}/tools/embed_assets.cpp)
  target_link_libraries(corvanel_embed_assets PRIVATE PkgConfig::BROTLIENC OpenSSL::Crypto corvanel_warnings)
  set(embed_assets corvanel_embed_assets)
endif()

file(GLOB_RECURSE CORVANEL_FRONTEND_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/frontend/*)
set(CORVANEL_ASSET_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/content/builtin_asset_table.cpp)
add_custom_command(
  OUTPUT ${CORVANEL_ASSET_TABLE}
  COMMAND ${embed_assets} ${PROJECT_SOURCE_DIR}/frontend ${CORVANEL_ASSET_TABLE}
  DEPENDS ${embed_assets} ${CORVANEL_FRONTEND_FILES}
  COMMENT "Compressing the embedded web files"
  VERBATIM)
target_sources(corvanel_core PRIVATE ${CORVANEL_ASSET_TABLE})
