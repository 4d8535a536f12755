/*
 * Fills a buffer from one system generator, with a second as fallback. fill_random hands both to
 * fill_random_from, which cuts the buffer into chunks and asks the source for each in turn. A
 * failed chunk ends that source's run, and the fallback starts again at the first byte, so a
 * successful result comes from one source alone.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "system/random.h"
#include "system/random_sources_win.h"

namespace corvanel::system {
namespace {

std::string hex_status(unsigned long status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", status);
  return code;
}

}  // namespace

Result<void> bcrypt_random(std::span<std::uint8_t> chunk) {
  // The system's preferred generator needs no algorithm handle.
  const NTSTATUS status = BCryptGenRandom(nullptr, chunk.data(), static_cast<ULONG>(chunk.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Errors are negative NTSTATUS values; the cast keeps the bits for the hex text.
  if (status < 0) return make_error("BCryptGenRandom failed: " + hex_status(static_cast<unsigned long>(status)));
  return {};
}

Result<void> rtl_gen_random(std::span<std::uint8_t> chunk) {
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  // The flag limits the search to the System32 folder, so a DLL of this name elsewhere is not
  // picked up.
  HMODULE advapi = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto gen_random = advapi == nullptr ? nullptr
                                      : reinterpret_cast<GenRandom>(
                                            reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")));
  if (gen_random == nullptr) return make_error("SystemFunction036 is not available");
  if (!gen_random(chunk.data(), static_cast<ULONG>(chunk.size()))) return make_error("SystemFunction036 failed");
  return {};
}

Result<void> fill_random_from(std::span<std::uint8_t> out, RandomSource primary, RandomSource fallback) {
  // One call can take at most ULONG bytes.
  constexpr std::size_t max_chunk = 0x40000000;
  auto fill = [&](RandomSource source) -> Result<void> {
    // A buffer of 0x60000000 bytes takes two calls, of 0x40000000 and 0x20000000 bytes; an empty
    // one succeeds without a call.
    for (std::size_t filled = 0; filled < out.size();) {
      const std::size_t size = std::min(out.size() - filled, max_chunk);
      if (auto done = source(out.subspan(filled, size)); !done) return done;
      filled += size;
    }
    return {};
  };
  auto first = fill(primary);
  if (first) return first;
  auto second = fill(fallback);
  if (second) return second;
  return make_error(first.error().message + "; " + second.error().message);
}

Result<void> fill_random(std::span<std::uint8_t> out) { return fill_random_from(out, bcrypt_random, rtl_gen_random); }

}  // namespace corvanel::system
