// The executable is a windowed program: started from the file manager or
// the Start menu it has no standard error, and a start-up failure written
// there alone would look like a program that does nothing. When standard
// error leads nowhere, the failure is also shown in a message box, with a
// plain sentence on what to do.
#pragma once

#include <string>
#include <string_view>

namespace corvanel::window::win32 {

// Keeps the latest fatal-error report (a FatalErrorListener).
void remember_startup_failure(std::string_view report);

// Whether standard error is a console, a file or a pipe that someone reads.
bool standard_error_is_seen();

// What the user is told: what to do, then the report's message.
std::wstring startup_failure_text(std::string_view report);

// Shows the remembered failure in a message box when standard error is not
// seen; returns whether it did.
bool show_startup_failure_if_unseen();

}  // namespace corvanel::window::win32
