// The setup program's runtime step, run by it from its temporary folder:
// makes sure that a web-view runtime is installed, fetching Microsoft's
// installer when none is. A console program, so that the setup program can
// read the one line it prints and show it to the user.
//
//   corvanel-webview-setup --download URL [--silent]   fetch it (https only)
//   corvanel-webview-setup --run FILE [--silent]       one shipped with setup
//
// A download goes into a new folder of the step's own below the user's
// temporary folder (system/private_folder_win.h). Either way the installer runs only
// after its signature and its version record have passed, held open against
// changes from the checks until it has ended, and the runtime is looked for
// again once it has ended. Exit statuses:
// 0 installed (already, or now), 2 bad command line, 3 download failed,
// 4 installer not trusted (not run), 5 installer failed, 6 still missing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bootstrapper.h"
#include "runtime_presence.h"
#include "system/held_file_win.h"
#include "system/https_download_win.h"
#include "system/private_folder_win.h"

namespace {

using namespace corvanel::installer;
using corvanel::system::HeldFile;

// Well above the runtime's full offline installer, the largest file the step
// fetches, and far below what would fill a disk: a server that sends more is
// not sending an installer.
constexpr corvanel::system::DownloadOptions installer_download{L"corvanel-setup", 256ull * 1024 * 1024, {}, {}};

enum Status { installed = 0, usage = 2, not_downloaded = 3, not_trusted = 4, failed = 5, still_missing = 6 };

int say(int status, const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return status;
}

struct Request {
  bool download = false;
  std::wstring source;  // the address, or the shipped file
  bool silent = false;
};

bool parse(int count, wchar_t** arguments, Request& request) {
  if (count < 3) return false;
  int at = 1;
  const std::wstring how = arguments[at++];
  if (how != L"--download" && how != L"--run") return false;
  request.download = how == L"--download";
  request.source = arguments[at++];
  if (at < count && std::wstring(arguments[at]) == L"--silent") {
    request.silent = true;
    ++at;
  }
  return at == count;
}

int not_run_because(const std::string& reason) {
  return say(not_trusted, "The WebView2 Runtime installer was not run: " + reason + ".");
}

int run(const HeldFile& installer, bool shipped_with_setup, bool silent) {
  auto ran = run_verified_installer(installer, shipped_with_setup, silent);
  if (!ran && ran.error().rejected) return not_run_because(ran.error().message);
  if (!ran) return say(failed, "The WebView2 Runtime installer failed: " + ran.error().message + ".");
  if (!webview_runtime_installed()) {
    return say(still_missing, "The WebView2 Runtime installer has ended, but the runtime is still not installed.");
  }
  return say(installed, "The WebView2 Runtime is now installed.");
}

int not_downloaded_because(const std::string& reason) {
  return say(not_downloaded, "The WebView2 Runtime could not be downloaded (" + reason +
                                 "). Connect to the internet, or install the runtime from Microsoft, and run setup "
                                 "again.");
}

// Into a folder of the step's own, through one file held from the first
// byte written until the installer has ended; the folder goes afterwards,
// declared first so that it outlives the file's handle.
int download_and_run(const Request& request) {
  auto folder = corvanel::system::PrivateFolder::make(L"corvanel-webview-", L"MicrosoftEdgeWebview2Setup.exe");
  if (!folder) return not_downloaded_because(folder.error().message);
  auto installer = HeldFile::create(folder->file_path());
  if (!installer) return not_downloaded_because(installer.error().message);
  auto downloaded = corvanel::system::download_https(request.source, installer_download, installer->handle());
  if (!downloaded) return not_downloaded_because(downloaded.error().message);
  auto finished = installer->finish_writing();
  if (!finished) return not_run_because(finished.error().message);
  return run(*installer, false, request.silent);
}

int install(const Request& request) {
  if (request.download) return download_and_run(request);
  auto installer = HeldFile::open(request.source);
  if (!installer) return not_run_because(installer.error().message);
  return run(*installer, true, request.silent);
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
  Request request;
  if (!parse(count, arguments, request)) {
    return say(usage, "usage: corvanel-webview-setup (--download URL | --run FILE) [--silent]");
  }
  if (webview_runtime_installed()) return say(installed, "The WebView2 Runtime is installed.");
  return install(request);
}
