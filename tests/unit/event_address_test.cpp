/*
 * Checks which listeners an emission reaches, for each pair of address kinds, and how addresses
 * are turned into JSON and back. The matching test walks a table twice per cell, once with equal
 * labels and once with different ones. The JSON test sends addresses through both writers and the
 * parser, then goes through malformed input and its error texts.
 */
#include "bridge/events/event_address.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanel::bridge {
namespace {

using Kind = EventAddress::Kind;

TEST(EventAddress, MatchingTable) {
  // This order must be the same as that of the table's rows and columns, since one index serves
  // both.
  constexpr Kind kinds[] = {Kind::any, Kind::any_label, Kind::app, Kind::window, Kind::webview, Kind::webview_window};
  // Rows: the emission's kind; columns: the listener's. 'y' always, 'l' only
  // with equal labels, 'n' never.
  const char* table[] = {
      "yyyyyy",  // Any
      "ylnlll",  // AnyLabel
      "ynynnn",  // App
      "ylnlnn",  // Window
      "ylnnln",  // Webview
      "ylnnnl",  // WebviewWindow
  };
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 6; ++column) {
      const char expected = table[row][column];
      const auto label_of = [](Kind kind, const char* label) {
        // Kinds without a label get an empty one, so for them the "main" and "other" listeners are
        // the same address and the cell can only be 'y' or 'n'.
        return EventAddress{kind, EventAddress::kind_has_label(kind) ? label : ""};
      };
      const EventAddress emission = label_of(kinds[row], "main");
      SCOPED_TRACE(std::string(kind_name(kinds[row])) + " -> " + std::string(kind_name(kinds[column])));
      // Equal labels match for 'y' and 'l', different ones for 'y' alone. A Window emission to an
      // AnyLabel listener is 'l': "main" reaches "main" but not "other".
      EXPECT_EQ(address_matches(emission, label_of(kinds[column], "main")), expected != 'n');
      EXPECT_EQ(address_matches(emission, label_of(kinds[column], "other")), expected == 'y');
    }
  }
}

TEST(EventAddress, JsonForms) {
  // The quote inside one label makes sure that both writers escape it.
  for (const EventAddress& address : {EventAddress::any(), EventAddress::app(), EventAddress::any_label("a"),
                                      EventAddress::window("main"), EventAddress::webview("w\"x"),
                                      EventAddress::webview_window("ww")}) {
    std::string written;
    address.write_json_to(written);
    // There are two ways to write an address, and they must give the same text byte for byte.
    EXPECT_EQ(written, json::write(address.to_json()));
    auto parsed = json::parse(written);
    ASSERT_TRUE(parsed.ok());
    auto back = EventAddress::from_json(*parsed);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, address);
  }
  EXPECT_EQ(json::write(EventAddress::window("main").to_json()), R"({"kind":"Window","label":"main"})");
  EXPECT_EQ(json::write(EventAddress::any().to_json()), R"({"kind":"Any"})");

  // A label on a kind without one is ignored rather than refused.
  auto any = EventAddress::from_json(*json::parse(R"({"kind":"Any","label":"x"})"));
  ASSERT_TRUE(any.ok());
  EXPECT_EQ(*any, EventAddress::any());

  struct Bad {
    const char* json;
    const char* error;
  };
  // Each text is valid JSON, so the refusal comes from from_json and not from the parser. Kinds
  // are case-sensitive, hence "any" is unknown, and a label of the wrong type gets the same error
  // as a missing one.
  const Bad bad[] = {
      {R"("Any")", "an event address must be an object with a kind"},
      {R"({})", "an event address needs a kind"},
      {R"({"kind":"any"})", "unknown event address kind \"any\", expected Any, AnyLabel, App, Window, Webview or WebviewWindow"},
      {R"({"kind":"Window"})", "an event address of kind Window needs a string label"},
      {R"({"kind":"Webview","label":5})", "an event address of kind Webview needs a string label"},
  };
  for (const auto& b : bad) {
    auto result = EventAddress::from_json(*json::parse(b.json));
    ASSERT_FALSE(result.ok()) << b.json;
    EXPECT_EQ(result.error().message, b.error);
  }
}

}  // namespace
}  // namespace corvanel::bridge
