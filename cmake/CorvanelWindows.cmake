# Settings of the Windows cross-build (cmake/toolchain-mingw64.cmake).
if(NOT WIN32)
  return()
endif()

# Test programs run under Wine, each in the build tree's own prefix.
set(CORVANEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CORVANEL_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANEL_WINE_RUN} --prefix ${CORVANEL_WINE_PREFIX})
# Listing the tests at build time would start Wine during the build; list
# them when the tests run instead.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Build-time generators run on the build machine: tools/ is built natively,
# as a project of its own inside the build tree.
include(ExternalProject)
set(CORVANEL_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
file(GLOB corvanel_host_tool_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*.cpp)
set(corvanel_host_tool_programs)
foreach(source IN LISTS corvanel_host_tool_sources)
  get_filename_component(name ${source} NAME_WE)
  list(APPEND corvanel_host_tool_programs ${CORVANEL_HOST_TOOLS_DIR}/corvanel_${name})
endforeach()
ExternalProject_Add(corvanel_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
  BINARY_DIR ${CORVANEL_HOST_TOOLS_DIR}
  CMAKE_ARGS -DCORVANEL_TOOLS_DIR=${PROJECT_SOURCE_DIR}/tools -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${corvanel_host_tool_programs})

# The path of a native generator of tools/ (tools/<name>.cpp gives corvanel_<name>).
function(corvanel_host_tool name out_var)
  set(${out_var} ${CORVANEL_HOST_TOOLS_DIR}/${name} PARENT_SCOPE)
endfunction()

# The engine relay (tests/windows/engine_runtime/relay/), also a program of
# the build machine: Windows tests under Wine reach a Linux engine through
# it. CORVANEL_ENGINE_RELAY is its path, for every folder's tests.
set(CORVANEL_ENGINE_RELAY ${CMAKE_BINARY_DIR}/engine-relay/corvanel_engine_relay)
ExternalProject_Add(corvanel_engine_relay_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/windows/engine_runtime/relay
  BINARY_DIR ${CMAKE_BINARY_DIR}/engine-relay
  CMAKE_ARGS -DCORVANEL_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${CORVANEL_ENGINE_RELAY})

# Windows 10 API level; everything newer is looked up at run time.
add_compile_definitions(WINVER=0x0A00 _WIN32_WINNT=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# Unit test files not built for Windows, each with its reason.
set(CORVANEL_UNIT_TEST_FILES_NOT_ON_WINDOWS
  # Checks the asset table's script hash against OpenSSL's SHA-256, and
  # OpenSSL has no Windows build here. The table itself is made by the same
  # generator for both builds.
  content_embedded_assets_test.cpp
  # The desktop's light or dark preference is read from the portal or the GTK
  # settings on Linux only; the Windows layer asks the system itself.
  desktop_theme_test.cpp
  # The Linux forms of paths and the Linux texts of file-system errors; the
  # Windows forms are tested in tests/windows/system_test.cpp.
  system_files_test.cpp
)

# Unit tests that do not run in the Windows build, each with its reason.
set(CORVANEL_UNIT_TESTS_NOT_ON_WINDOWS
  # The Linux rules of the user-data folder (XDG base directories) and of the
  # UI language (POSIX locale variables), and the Linux text of a file-system
  # error. The Windows build asks the known folder and the UI language
  # instead: tests/windows/system_test.cpp.
  UserDataFolder.FollowsTheDataHomeRules
  UserDataFolder.IsCreatedWithParentsAndReused
  Language.FromTheLocaleEnvironment
  # Compares with std::filesystem::canonical's plain form; the Windows shell
  # answers in the verbatim form, as the opener expects:
  # tests/windows/shell_test.cpp.
  SystemShell.CanonicalizesExistingItemsAndReportsMissingOnesWithTheIoText
  # Where the instance socket lives (XDG_RUNTIME_DIR or the profile); the
  # Windows lock is keyed by the user and lives in no folder.
  SingleInstance.TheSocketFollowsTheRuntimeFolderRules
)

# End-to-end test files not built for Windows, each with its reason.
set(CORVANEL_E2E_TEST_FILES_NOT_ON_WINDOWS
  # A missing or failing engine executable, and the engine process the
  # engine layer starts itself; on Windows the runtime is found by the
  # loader, and its absence is tested by windows.no-runtime and
  # windows.missing-loader.
  engine_start_test.cpp
  # The engine's browser process killed while calls are pending, by its id,
  # and then another engine's: the engine layer's own process, its process
  # group read from /proc, and the host on an engine of its own. On Windows
  # the browser process going is the engine-backed runtime's to raise
  # (browser_recovery_test.cpp, through the backend seam).
  engine_killed_test.cpp
  # The Linux desktop's light or dark preference (the GTK theme). A Windows
  # window's theme comes from the system's setting (window/win32/system_theme.cpp).
  desktop_theme_test.cpp
)

# End-to-end tests that do not run in the Windows build, each with its reason.
set(CORVANEL_E2E_TESTS_NOT_ON_WINDOWS
  # Reads whether the engine layer's own page script swallowed synthetic key
  # and wheel events. The Win32 layer sets the runtime's IsZoomControlEnabled
  # and AreBrowserAcceleratorKeysEnabled instead, which act below the page,
  # where no synthetic event can show them; the settings are tested on the
  # recording runtime (tests/windows/webview_test.cpp).
  EngineTest.ZoomAndDeveloperToolShortcutsAreSwallowedUnlessEnabled
)
