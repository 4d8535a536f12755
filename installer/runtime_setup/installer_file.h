// The installer's file, held by a handle of ours from the moment it is made
// (or, shipped with setup, found) until its installer has ended, so that
// what the checks read is what runs. While it is held, nobody else can
// write the file, nor rename or delete it to put another in its place; the
// installer itself is started by its path, which then cannot name anything
// else.
#pragma once

#include <windows.h>

#include <string>

#include "common/result.h"
#include "handle.h"

namespace corvanel::installer {

class InstallerFile {
 public:
  // A new file for a download, open for writing it.
  static Result<InstallerFile> create(const std::wstring& path);
  // A file shipped with setup, open for reading.
  static Result<InstallerFile> open(const std::wstring& path);

  // Ends the writing, still holding the file. The system starts no program
  // from a file that is open for writing, so the handle that wrote becomes
  // one that reads; the file stays held throughout, and this fails when
  // someone else got the file open for writing in between.
  Result<void> finish_writing();

  HANDLE handle() const { return handle_.get(); }
  // Came inside setup rather than over the network.
  bool shipped_with_setup() const { return shipped_with_setup_; }
  // Verbatim.
  const std::wstring& path() const { return path_; }

 private:
  InstallerFile(Handle handle, std::wstring path, bool shipped_with_setup)
      : handle_(std::move(handle)), path_(std::move(path)), shipped_with_setup_(shipped_with_setup) {}

  Handle handle_;
  std::wstring path_;
  bool shipped_with_setup_;
};

}  // namespace corvanel::installer
