// Reads a JSON array of [input, base or null] pairs on standard input and
// writes, for each, the parsed URL's href and origin, or null when it does not
// parse. The cross-check script compares this with Node's URL.
#include <iostream>
#include <iterator>
#include <string>

#include "common/json.h"
#include "common/url.h"

int main() {
  using namespace corvanel;
  std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  auto cases = json::parse(text);
  if (!cases || !cases->is_array()) {
    std::cerr << "url_probe: expected a JSON array of [input, base] pairs\n";
    return 2;
  }
  json::Array results;
  for (const json::Value& pair : cases->as_array()) {
    const auto& items = pair.as_array();
    Result<Url> url = make_error("base did not parse");
    if (items[1].is_string()) {
      if (auto base = parse_url(items[1].as_string())) url = parse_url(items[0].as_string(), &*base);
    } else {
      url = parse_url(items[0].as_string());
    }
    if (url) {
      results.emplace_back(json::Object{{"href", url->href()}, {"origin", url->origin()}});
    } else {
      results.emplace_back(json::Object{{"error", url.error().message}});
    }
  }
  std::cout << json::write(json::Value(std::move(results))) << '\n';
  return 0;
}
