/*
 * Each key, value and opening bracket first goes through before_value, which settles the comma
 * from a stack with one flag per open container. A key sets after_key_, so the value after it gets
 * no comma.
 */
#include "common/json_writer.h"

#include "common/json.h"

namespace corvanel::json {

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    // For [1,2] the flag is false at 1 and true at 2, so just one comma goes in.
    if (has_element_.back()) text_ += ',';
    has_element_.back() = true;
  }
}

Writer& Writer::open(char bracket) {
  before_value();
  text_ += bracket;
  has_element_.push_back(false);
  return *this;
}

Writer& Writer::close(char bracket) {
  text_ += bracket;
  has_element_.pop_back();
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();
  quote_to(text_, name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

Writer& Writer::value(std::string_view text) {
  before_value();
  quote_to(text_, text);
  return *this;
}

Writer& Writer::value(bool flag) {
  before_value();
  text_ += flag ? "true" : "false";
  return *this;
}

Writer& Writer::value(double number) {
  before_value();
  write_to(text_, Value(number));
  return *this;
}

Writer& Writer::value(const Value& any) {
  before_value();
  write_to(text_, any);
  return *this;
}

}  // namespace corvanel::json
