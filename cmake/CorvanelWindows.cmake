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

# Windows 10 API level; everything newer is looked up at run time.
add_compile_definitions(WINVER=0x0A00 _WIN32_WINNT=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# Unit tests that do not run in the Windows build, each with its reason.
set(CORVANEL_UNIT_TESTS_NOT_ON_WINDOWS
  # The Linux rules of the user-data folder (XDG base directories) and of the
  # UI language (POSIX locale variables), and the Linux text of a file-system
  # error. The Windows build asks the known folder and the UI language
  # instead: tests/windows/system_test.cpp.
  UserDataFolder.FollowsTheDataHomeRules
  UserDataFolder.IsCreatedWithParentsAndReused
  Language.FromTheLocaleEnvironment
)
