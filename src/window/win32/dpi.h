// Display scaling: the process-wide awareness, set once before any window,
// and the scale of a monitor.
#pragma once

#include <windows.h>

namespace corvanel::window::win32 {

// Per-monitor awareness, version 2 where the system has it, else version 1,
// else the older shcore and user32 forms. Each function is looked up at run
// time so that the program starts on systems without the newer ones; a
// system that refuses them all leaves the process unaware, which is not an
// error.
void make_process_dpi_aware();

// The monitor's DPI divided by 96; 1.0 when it cannot be read.
double monitor_scale(HMONITOR monitor);
double window_scale(HWND window);

}  // namespace corvanel::window::win32
