#include "system/private_folder_win.h"

#include <windows.h>

#include <sddl.h>

#include <array>
#include <cstdint>
#include <memory>

#include "common/hex.h"
#include "system/environment.h"
#include "system/error_text.h"
#include "system/handle_win.h"
#include "system/known_folders.h"
#include "system/long_path_win.h"
#include "system/random.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

Error failure(const std::string& step) {
  return make_error("cannot make a folder for it (" + step + ": " +
                    os_error_text(static_cast<std::uint32_t>(GetLastError())) + ")");
}

Result<std::wstring> current_user_sid() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return failure("the user's token");
  const Handle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // TOKEN_USER points into its own buffer, which must be aligned for it.
  auto buffer = std::make_unique<std::uint64_t[]>(size / sizeof(std::uint64_t) + 1);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) return failure("the user's token");
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
    return failure("the user's identity");
  }
  const std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return std::wstring(text);
}

Result<std::wstring> random_name(const std::wstring& prefix) {
  std::array<std::uint8_t, 8> bytes{};
  auto filled = fill_random(bytes);
  if (!filled) return make_error("cannot make a folder for it (" + filled.error().message + ")");
  std::wstring name = prefix;
  for (const std::uint8_t byte : bytes) {
    name += static_cast<wchar_t>(hex::lower_digits[byte >> 4]);
    name += static_cast<wchar_t>(hex::lower_digits[byte & 0xF]);
  }
  return name;
}

}  // namespace

Result<PrivateFolder> PrivateFolder::make(const std::wstring& name_prefix, const std::wstring& file_name) {
  auto temp = known_folder(KnownFolder::temp, process_environment());
  if (!temp) return make_error("cannot make a folder for it (no temporary folder: " + temp.error().message + ")");
  auto parent = long_path(to_wide(*temp));
  if (!parent) return std::move(parent).error();
  auto name = random_name(name_prefix);
  if (!name) return std::move(name).error();
  auto user = current_user_sid();
  if (!user) return std::move(user).error();

  // Protected (P): nothing inherited from above. Full access for the user,
  // passed on to what is made inside (OICI), and for no one else.
  const std::wstring descriptor_text = L"D:P(A;OICI;FA;;;" + *user + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text.c_str(), SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return failure("its access list");
  }
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  std::wstring folder = *parent;
  if (folder.back() != L'\\') folder += L'\\';  // a drive's root keeps its separator
  folder += *name;
  // Fails when the name is taken: a folder made by someone else is never used.
  if (!CreateDirectoryW(folder.c_str(), &attributes)) return failure(to_utf8(folder));
  std::wstring file_path = folder + L"\\" + file_name;
  return PrivateFolder(std::move(folder), std::move(file_path));
}

PrivateFolder::PrivateFolder(std::wstring folder, std::wstring file_path)
    : folder_(std::move(folder)), file_path_(std::move(file_path)) {}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : folder_(std::move(other.folder_)), file_path_(std::move(other.file_path_)) {
  other.folder_.clear();
  other.file_path_.clear();
}

PrivateFolder::~PrivateFolder() {
  if (folder_.empty()) return;
  DeleteFileW(file_path_.c_str());
  RemoveDirectoryW(folder_.c_str());
}

}  // namespace corvanel::system
