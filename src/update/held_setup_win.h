// A downloaded setup program on Windows: in its private folder below the
// temporary folder, held from its first byte written, with the size and
// SHA-256 of what arrived; its publisher judged by WinVerifyTrust, and a
// copy kept in the profile's Updates folder once it has passed. Only
// Windows code includes this.
#pragma once

#include <windows.h>

#include <string>

#include "system/held_file_win.h"
#include "system/private_folder_win.h"
#include "update/update_system.h"

namespace corvanel::update {

class HeldSetup final : public DownloadedSetup {
 public:
  // The folder first, so that it outlives the file's handle.
  HeldSetup(system::PrivateFolder folder, system::HeldFile file, std::uint64_t size, system::Sha256Digest digest,
            std::wstring waiting_folder);

  std::uint64_t size() const override { return size_; }
  const system::Sha256Digest& sha256() const override { return digest_; }
  Result<void> check_publisher() override;
  Result<void> keep_waiting(const std::string& name) override;

 private:
  system::PrivateFolder folder_;
  system::HeldFile file_;
  std::uint64_t size_;
  system::Sha256Digest digest_;
  std::wstring waiting_folder_;
};

// The SHA-256 of the whole file behind the handle, read from its start.
Result<system::Sha256Digest> held_file_digest(HANDLE file);

}  // namespace corvanel::update
