# The product icon, drawn from icons/draw_icon.py at build time: the 16 by 16
# pixels compiled into the core (the default window icon) and the PNG sizes
# that the executable's icon resource and the bundle take. Everything lands
# in the build tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CORVANEL_ICON_DIR ${PROJECT_BINARY_DIR}/icons CACHE INTERNAL "Generated icon images")
set(corvanel_icon_script ${PROJECT_SOURCE_DIR}/icons/draw_icon.py)
set(corvanel_icon_outputs ${CORVANEL_ICON_DIR}/default_window_icon.cpp)
foreach(size 16 24 32 48 64 72 96 128 256)
  list(APPEND corvanel_icon_outputs ${CORVANEL_ICON_DIR}/icon-${size}.png)
endforeach()
foreach(size 32 128 512)
  list(APPEND corvanel_icon_outputs ${CORVANEL_ICON_DIR}/logo-${size}.png)
endforeach()

add_custom_command(
  OUTPUT ${corvanel_icon_outputs}
  COMMAND ${Python3_EXECUTABLE} ${corvanel_icon_script} ${CORVANEL_ICON_DIR}
  DEPENDS ${corvanel_icon_script}
  COMMENT "Drawing the product icon"
  VERBATIM)
add_custom_target(corvanel_icons ALL DEPENDS ${corvanel_icon_outputs})

target_sources(corvanel_core PRIVATE ${CORVANEL_ICON_DIR}/default_window_icon.cpp)
