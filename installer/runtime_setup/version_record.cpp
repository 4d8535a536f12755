#include "version_record.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "system/handle_win.h"

namespace corvanel::installer {
namespace {

// RT_VERSION, in the form the wide call takes whatever UNICODE says.
const wchar_t* const version_type = MAKEINTRESOURCEW(16);

struct ViewUnmapper {
  void operator()(void* view) const { UnmapViewOfFile(view); }
};

std::wstring text_of(const std::vector<std::uint8_t>& record, const std::wstring& table, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = L"\\StringFileInfo\\" + table + L"\\" + name;
  if (!VerQueryValueW(record.data(), query.c_str(), &value, &length) || value == nullptr || length == 0) return {};
  std::wstring text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// The string table of the record's first language and code page, or of US
// English in Unicode when the record lists none.
std::wstring first_table(const std::vector<std::uint8_t>& record) {
  void* value = nullptr;
  UINT length = 0;
  WORD language = 0x0409;
  WORD code_page = 1200;
  if (VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 2 * sizeof(WORD)) {
    language = static_cast<const WORD*>(value)[0];
    code_page = static_cast<const WORD*>(value)[1];
  }
  wchar_t table[9] = {};
  std::swprintf(table, 9, L"%04x%04x", language, code_page);
  return table;
}

}  // namespace

Result<VersionRecord> read_version_record(HANDLE file) {
  // Mapped as the program it is, the file is laid out as a loaded module,
  // which the resource calls take: an HMODULE is the base of that layout.
  const system::Handle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr));
  if (!mapping) return make_error("it is not a program");
  const std::unique_ptr<void, ViewUnmapper> view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return make_error("it is not a program");
  const auto module = static_cast<HMODULE>(view.get());
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), version_type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (data == nullptr || size == 0) return make_error("it has no version record");
  // A copy of our own for the queries, which are made for a record
  // GetFileVersionInfo has copied out.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::vector<std::uint8_t> record(bytes, bytes + size);
  const std::wstring table = first_table(record);
  return VersionRecord{text_of(record, table, L"CompanyName"), text_of(record, table, L"ProductName"),
                       text_of(record, table, L"OriginalFilename")};
}

}  // namespace corvanel::installer
