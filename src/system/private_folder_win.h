// The folder that a downloaded program goes into: a new one of the
// process's own below the user's temporary folder, under a random name (so
// that nothing can be there before it), whose access list lets in the
// current user alone and inherits nothing from the folders above. Another
// user, or a program that was given its rights for the temporary folder,
// cannot look in, let alone put a file of its own where the program is
// expected. Only Windows code includes this.
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::system {

class PrivateFolder {
 public:
  // A new folder, named by the prefix and random letters, meant to hold
  // the one file of the given name.
  static Result<PrivateFolder> make(const std::wstring& name_prefix, const std::wstring& file_name);

  // Removes the file and the folder; a file still open (an installer still
  // running) stays, and the folder with it.
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Verbatim, so deep temporary folders do not matter.
  const std::wstring& file_path() const { return file_path_; }

 private:
  PrivateFolder(std::wstring folder, std::wstring file_path);

  std::wstring folder_;
  std::wstring file_path_;
};

}  // namespace corvanel::system
