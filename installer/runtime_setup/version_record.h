// A program's version record, read from the file behind an open handle (not
// by its path, which could name another file by the time it is read).
#pragma once

#include <windows.h>

#include <string>

#include "common/result.h"

namespace corvanel::installer {

// The record's texts, from its first language; empty where it has none.
struct VersionRecord {
  std::wstring company_name;
  std::wstring product_name;
  std::wstring original_filename;
};

// Fails when the file is no program, or a program without a record.
Result<VersionRecord> read_version_record(HANDLE file);

}  // namespace corvanel::installer
