# The Windows build's backend (the Win32 layer) and the executable, with its
# resources. Included by src/CMakeLists.txt when building for Windows.
set(win32_dir ${CMAKE_CURRENT_SOURCE_DIR}/window/win32)

file(GLOB CORVANEL_WIN32_SOURCES CONFIGURE_DEPENDS ${win32_dir}/*.cpp)
list(REMOVE_ITEM CORVANEL_WIN32_SOURCES ${win32_dir}/main_win.cpp ${win32_dir}/terminate_handler.cpp)
add_library(corvanel_backend STATIC ${CORVANEL_WIN32_SOURCES})
target_link_libraries(corvanel_backend
  PUBLIC corvanel_core corvanel_webview2_sdk
  PRIVATE corvanel_warnings)
# The system libraries: windows and messages, subclassing, COM and drag and
# drop, the shell and its memory streams, known folders, the random source.
target_link_libraries(corvanel_backend PUBLIC user32 gdi32 comctl32 ole32 oleaut32 uuid shell32 shlwapi shcore dwmapi)
target_link_libraries(corvanel_core PUBLIC bcrypt ole32 shell32 advapi32 user32)

# The icon group, packed at build time from the images that src/generate.cmake
# draws from the icon artwork.
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(CORVANEL_ICON_FILE ${icon_dir}/corvanel.ico)
set(CORVANEL_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/icons/corvanel.manifest)
set(icon_images)
foreach(size 16 24 32 48 64 72 96 128 256)
  list(APPEND icon_images ${CORVANEL_ICON_DIR}/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${CORVANEL_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/icons/make_windows_icon.py ${CORVANEL_ICON_DIR} ${CORVANEL_ICON_FILE}
  DEPENDS ${icon_images} ${PROJECT_SOURCE_DIR}/icons/make_windows_icon.py
  COMMENT "Packing the executable's icon group"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/icons/corvanel.rc.in ${icon_dir}/corvanel.rc @ONLY)
set_source_files_properties(${icon_dir}/corvanel.rc PROPERTIES
  OBJECT_DEPENDS "${CORVANEL_ICON_FILE};${CORVANEL_MANIFEST_FILE}")

# A windowed program (no console) with a wide-character entry point.
add_executable(corvanel WIN32 ${win32_dir}/main_win.cpp ${win32_dir}/terminate_handler.cpp ${CMAKE_CURRENT_SOURCE_DIR}/run.cpp
                        ${icon_dir}/corvanel.rc)
# The link map says what each object and library member adds to the
# executable (bench/windows_executable_size.sh reads it).
target_link_options(corvanel PRIVATE -municode "-Wl,-Map=$<TARGET_FILE_DIR:corvanel>/corvanel.map")
target_link_libraries(corvanel PRIVATE corvanel_backend corvanel_core corvanel_warnings)
# The setup program (installer/) shows the same icon.
set_property(TARGET corvanel PROPERTY CORVANEL_ICON_FILE ${CORVANEL_ICON_FILE})

# The web-view runtime's loader library ships beside the executable, which
# loads it from there.
add_custom_command(TARGET corvanel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CORVANEL_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:corvanel>/WebView2Loader.dll
  VERBATIM)
