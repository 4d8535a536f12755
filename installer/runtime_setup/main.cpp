// The setup program's runtime step, run by it from its temporary folder:
// makes sure that a web-view runtime is installed, fetching Microsoft's
// installer when none is. A console program, so that the setup program can
// read the one line it prints and show it to the user.
//
//   corvanel-webview-setup --download URL [--silent]   fetch it (https only)
//   corvanel-webview-setup --run FILE [--silent]       one shipped with setup
//
// Either way the installer runs only after its signature has passed, and the
// runtime is looked for again once it has ended. Exit statuses:
// 0 installed (already, or now), 2 bad command line, 3 download failed,
// 4 installer not trusted (not run), 5 installer failed, 6 still missing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bootstrapper.h"
#include "https_download.h"
#include "runtime_presence.h"

namespace {

using namespace corvanel::installer;

enum Status { installed = 0, usage = 2, not_downloaded = 3, not_trusted = 4, failed = 5, still_missing = 6 };

int say(int status, const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return status;
}

std::wstring own_folder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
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

int install(const Request& request) {
  std::wstring installer = request.source;
  if (request.download) {
    installer = own_folder() + L"MicrosoftEdgeWebview2Setup.exe";
    auto downloaded = download_https(request.source, installer);
    if (!downloaded) {
      DeleteFileW(installer.c_str());
      return say(not_downloaded, "The WebView2 Runtime could not be downloaded (" + downloaded.error().message +
                                     "). Connect to the internet, or install the runtime from Microsoft, and run "
                                     "setup again.");
    }
  }
  auto ran = run_verified_installer(installer, request.silent);
  if (request.download) DeleteFileW(installer.c_str());
  if (!ran && ran.error().rejected) {
    return say(not_trusted, "The WebView2 Runtime installer was not run: " + ran.error().message + ".");
  }
  if (!ran) return say(failed, "The WebView2 Runtime installer failed: " + ran.error().message + ".");
  if (!webview_runtime_installed()) {
    return say(still_missing, "The WebView2 Runtime installer has ended, but the runtime is still not installed.");
  }
  return say(installed, "The WebView2 Runtime is now installed.");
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
