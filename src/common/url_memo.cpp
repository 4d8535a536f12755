#include "common/url_memo.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "system/thread_exit.h"

namespace corvanel {
namespace {

struct Remembered {
  std::string text;
  std::shared_ptr<const Url> url;
};

// A handful of texts is enough for the pages of one program; the oldest
// goes first.
constexpr std::size_t remembered_count = 4;

}  // namespace

Result<std::shared_ptr<const Url>> parse_url_remembered(std::string_view text) {
  auto& remembered = system::thread_own<std::array<Remembered, remembered_count>>();
  thread_local std::size_t next = 0;
  for (const Remembered& entry : remembered) {
    if (entry.url && entry.text == text) return entry.url;
  }
  Result<Url> parsed = parse_url(text);
  // Failures are not kept: they are rare, and their texts are the page's to
  // vary.
  if (!parsed) return std::move(parsed).error();
  Remembered& slot = remembered[next];
  next = (next + 1) % remembered_count;
  slot.text.assign(text);
  slot.url = std::make_shared<const Url>(std::move(parsed).value());
  return slot.url;
}

}  // namespace corvanel
