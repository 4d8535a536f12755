/*
 * Lets a caller walk a parsed document through views instead of building a tree. A view stands for
 * either a node of a short document or an element of the document parser, and a non-null
 * short_document_ tells which, so its methods branch on that first. read_with chooses the parser,
 * wraps the root in a view and calls the reader while the parser is still leased, which bounds the
 * life of the views.
 */
#include "common/json_reader.h"

#include <bit>
#include <string>

#include "common/json_document.h"
#include "common/json_short_document.h"

namespace corvanel::json {

struct ViewAccess {
  // The header stores the element as plain bytes and so needs no simdjson include. bit_cast
  // requires equal sizes and trivial copying; an element of another size stops the build here.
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

  static const detail::ShortDocument* short_document(const ValueView& view) { return view.short_document_; }
  static const detail::ShortDocument::Node& node(const ValueView& view) {
    return view.short_document_->node(view.short_index_);
  }
  static ValueView view(const detail::ShortDocument& document, std::uint32_t index) {
    ValueView view;
    view.short_document_ = &document;
    view.short_index_ = index;
    return view;
  }

  static Result<void> for_each_short_member(const ValueView& object, ValueView::MemberReader read, void* context) {
    const detail::ShortDocument& document = *object.short_document_;
    // For {"a":1,"b":[2]} the nodes are object 0, "a" 1, 1 at 2, "b" 3, array 4 and its item 5,
    // with end 6. The name index goes 1, 3, then to the array's end, 6, and the walk stops.
    const std::uint32_t end = document.node(object.short_index_).end;
    // Names and values alternate; a value's `end` is where the next name is.
    for (std::uint32_t name = object.short_index_ + 1; name < end; name = document.node(name + 1).end) {
      if (auto result = read(context, document.string(document.node(name)), view(document, name + 1)); !result) {
        return result;
      }
    }
    return {};
  }
};

namespace {

using ShortKind = detail::ShortDocument::Kind;
using simdjson::dom::element_type;

element_type type_of(const ValueView& view) { return ViewAccess::element(view).type(); }

// Has to be asked before the other two helpers: type_of needs a view that holds an element, and
// short_kind follows short_document_, which is null in such a view.
bool is_short(const ValueView& view) { return ViewAccess::short_document(view) != nullptr; }
ShortKind short_kind(const ValueView& view) { return ViewAccess::node(view).kind; }

}  // namespace

bool ValueView::is_null() const {
  return is_short(*this) ? short_kind(*this) == ShortKind::null : type_of(*this) == element_type::NULL_VALUE;
}
bool ValueView::is_bool() const {
  return is_short(*this) ? short_kind(*this) == ShortKind::boolean : type_of(*this) == element_type::BOOL;
}
bool ValueView::is_string() const {
  return is_short(*this) ? short_kind(*this) == ShortKind::string : type_of(*this) == element_type::STRING;
}
bool ValueView::is_object() const {
  return is_short(*this) ? short_kind(*this) == ShortKind::object : type_of(*this) == element_type::OBJECT;
}

bool ValueView::is_number() const {
  // The short parser declines fractions and exponents, so integer is its one number kind.
  if (is_short(*this)) return short_kind(*this) == ShortKind::integer;
  const auto type = type_of(*this);
  return type == element_type::INT64 || type == element_type::UINT64 || type == element_type::DOUBLE;
}

// Neither branch checks the kind, so the caller must have asked is_bool first.
bool ValueView::as_bool() const {
  return is_short(*this) ? ViewAccess::node(*this).boolean : ViewAccess::element(*this).get_bool().value_unsafe();
}

std::string_view ValueView::as_string() const {
  if (is_short(*this)) return short_document_->string(ViewAccess::node(*this));
  return ViewAccess::element(*this).get_string().value_unsafe();
}

Number ValueView::as_number() const {
  if (is_short(*this)) return Number::of(ViewAccess::node(*this).integer);
  const simdjson::dom::element element = ViewAccess::element(*this);
  // An integer's type depends on its size: 9223372036854775808 is one past the signed range and
  // comes as UINT64. Integers beyond 64 bits were already turned into doubles by parse_root.
  switch (element.type()) {
    case element_type::INT64: return Number::of(element.get_int64().value_unsafe());
    case element_type::UINT64: return Number::of_unsigned(element.get_uint64().value_unsafe());
    default: return Number::of_double(element.get_double().value_unsafe());
  }
}

// A null leaves out as it was, hence the need for it to be null beforehand.
void ValueView::fill(Value& out) const {
  if (is_short(*this)) {
    short_document_->fill(short_index_, out);
    return;
  }
  detail::fill_value(ViewAccess::element(*this), out);
}

Result<void> ValueView::for_each_member_with(MemberReader read, void* context) const {
  if (is_short(*this)) return ViewAccess::for_each_short_member(*this, read, context);
  simdjson::dom::object members = ViewAccess::element(*this).get_object().value_unsafe();
  for (auto member : members) {
    // The view passed is a temporary that ends with the call; a reader that wants the value later
    // in the same read copies the view.
    if (auto result = read(context, member.key, ViewAccess::view(member.value)); !result) return result;
  }
  return {};
}

namespace detail {

Result<void> read_with(std::string_view text, RootReader read, void* context) {
  if (text.size() <= short_text_limit) {
    ShortDocumentLease document;
    // Returning from inside this block keeps the lease until the reader is done. An error from the
    // reader is returned as it is and does not lead to a second parse.
    if (document.get().parse(text)) return read(context, ViewAccess::view(document.get(), 0));
  }
  ParserLease parser(text.size());
  std::string widened;
  auto root = parse_root(parser.get(), text, widened);
  if (!root) return std::move(root).error();
  return read(context, ViewAccess::view(*root));
}

}  // namespace detail
}  // namespace corvanel::json
