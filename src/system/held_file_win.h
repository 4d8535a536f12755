// A file held by a handle of ours from the moment it is made (or found)
// until the program it holds has ended, so that what the checks read is
// what runs. While it is held, nobody else can write the file, nor rename or
// delete it to put another in its place; the program itself is started by
// its path, which then cannot name anything else. Only Windows code includes
// this.
#pragma once

#include <windows.h>

#include <string>

#include "common/result.h"
#include "system/handle_win.h"

namespace corvanel::system {

class HeldFile {
 public:
  // A new file for a download, open for writing it.
  static Result<HeldFile> create(const std::wstring& path);
  // A file that is there already, open for reading.
  static Result<HeldFile> open(const std::wstring& path);

  // Ends the writing, still holding the file. The system starts no program
  // from a file that is open for writing, so the handle that wrote becomes
  // one that reads; the file stays held throughout, and this fails when
  // someone else got the file open for writing in between.
  Result<void> finish_writing();

  HANDLE handle() const { return handle_.get(); }
  // Verbatim.
  const std::wstring& path() const { return path_; }

 private:
  HeldFile(Handle handle, std::wstring path) : handle_(std::move(handle)), path_(std::move(path)) {}

  Handle handle_;
  std::wstring path_;
};

}  // namespace corvanel::system
