#include "common/url_memo.h"

#include <array>
#include <cstddef>
#include <string>

namespace corvanel {
namespace {

struct Remembered {
  std::string text;
  Url url;
  bool filled = false;
};

// A handful of texts is enough for the pages of one program; the oldest
// goes first.
constexpr std::size_t remembered_count = 4;

}  // namespace

Result<Url> parse_url_remembered(std::string_view text) {
  thread_local std::array<Remembered, remembered_count> remembered;
  thread_local std::size_t next = 0;
  for (const Remembered& entry : remembered) {
    if (entry.filled && entry.text == text) return entry.url;
  }
  Result<Url> parsed = parse_url(text);
  // Failures are not kept: they are rare, and their texts are the page's to
  // vary.
  if (!parsed) return parsed;
  Remembered& slot = remembered[next];
  next = (next + 1) % remembered_count;
  slot.text.assign(text);
  slot.url = *parsed;
  slot.filled = true;
  return parsed;
}

}  // namespace corvanel
