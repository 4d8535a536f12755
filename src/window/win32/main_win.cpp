// The Windows entry point: a windowed program with no command line of its
// own, so everything happens in run(). Nothing escapes it unreported: an
// exception becomes a fatal-error report with the failure status, and a
// failure is also shown on screen when standard error leads nowhere.
#include <windows.h>

#include <exception>
#include <string>

#include "fatal_error.h"
#include "run.h"
#include "window/win32/startup_failure_notice.h"

namespace {

int run_reporting_exceptions() {
  try {
    return corvanel::run();
  } catch (const std::exception& error) {
    corvanel::report_fatal_error("main", std::string("uncaught exception: ") + error.what());
  } catch (...) {
    corvanel::report_fatal_error("main", "uncaught exception of an unknown type");
  }
  return corvanel::exit_status_failure;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  corvanel::set_fatal_error_listener(corvanel::window::win32::remember_startup_failure);
  const int status = run_reporting_exceptions();
  if (status == corvanel::exit_status_failure) corvanel::window::win32::show_startup_failure_if_unseen();
  return status;
}
