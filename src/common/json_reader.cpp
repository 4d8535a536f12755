#include "common/json_reader.h"

#include <bit>
#include <string>

#include "common/json_document.h"

namespace corvanel::json {

struct ViewAccess {
  static_assert(sizeof(simdjson::dom::element) == sizeof(ValueView::element_) &&
                std::is_trivially_copyable_v<simdjson::dom::element>);

  static simdjson::dom::element element(const ValueView& view) {
    return std::bit_cast<simdjson::dom::element>(view.element_);
  }
  static ValueView view(simdjson::dom::element element) {
    ValueView view;
    view.element_ = std::bit_cast<decltype(view.element_)>(element);
    return view;
  }
};

namespace {

simdjson::dom::element_type type_of(const ValueView& view) { return ViewAccess::element(view).type(); }

}  // namespace

bool ValueView::is_null() const { return type_of(*this) == simdjson::dom::element_type::NULL_VALUE; }
bool ValueView::is_bool() const { return type_of(*this) == simdjson::dom::element_type::BOOL; }
bool ValueView::is_string() const { return type_of(*this) == simdjson::dom::element_type::STRING; }
bool ValueView::is_object() const { return type_of(*this) == simdjson::dom::element_type::OBJECT; }

bool ValueView::is_number() const {
  const auto type = type_of(*this);
  return type == simdjson::dom::element_type::INT64 || type == simdjson::dom::element_type::UINT64 ||
         type == simdjson::dom::element_type::DOUBLE;
}

bool ValueView::as_bool() const { return ViewAccess::element(*this).get_bool().value_unsafe(); }

std::string_view ValueView::as_string() const { return ViewAccess::element(*this).get_string().value_unsafe(); }

Number ValueView::as_number() const {
  const simdjson::dom::element element = ViewAccess::element(*this);
  switch (element.type()) {
    case simdjson::dom::element_type::INT64: return Number::of(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: return Number::of_unsigned(element.get_uint64().value_unsafe());
    default: return Number::of_double(element.get_double().value_unsafe());
  }
}

void ValueView::fill(Value& out) const { detail::fill_value(ViewAccess::element(*this), out); }

Result<void> ValueView::for_each_member_with(MemberReader read, void* context) const {
  simdjson::dom::object members = ViewAccess::element(*this).get_object().value_unsafe();
  for (auto member : members) {
    if (auto result = read(context, member.key, ViewAccess::view(member.value)); !result) return result;
  }
  return {};
}

namespace detail {

Result<void> read_with(std::string_view text, RootReader read, void* context) {
  ParserLease parser(text.size());
  std::string widened;
  auto root = parse_root(parser.get(), text, widened);
  if (!root) return std::move(root).error();
  return read(context, ViewAccess::view(*root));
}

}  // namespace detail
}  // namespace corvanel::json
