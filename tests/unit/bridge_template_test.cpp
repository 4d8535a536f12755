/*
 * Checks how page scripts are built from templates and in which order they are handed to the page.
 * The first tests cover render_template and json_parse_expression, where values become JSON.parse
 * calls and scripts are pasted as they are. The later ones assemble a full script set, the request
 * sender and the path script, then search the generated text for the expected fragments. Since the
 * scripts are never run, correctness rests on the exact escaping and on the positions of the
 * fragments.
 */
#include <gtest/gtest.h>

#include "bridge/embedded_scripts.h"
#include "bridge/names.h"
#include "bridge/script_set.h"
#include "bridge/template.h"

namespace corvanel::bridge {
namespace {

// A value passes through two layers: it is written as JSON, then escaped for a single-quoted
// JavaScript literal. For it's, JSON leaves the apostrophe alone and the second layer turns it
// into \', since a bare one would end the literal early. The line separator U+2028 and a closing
// script tag pass through unchanged.
TEST(RenderTemplate, ValuesBecomeJsonParseCallsWithEscapedLiterals) {
  struct Case {
    json::Value value;
    std::string expected;
  };
  const Case cases[] = {
      {json::Value("windows"), R"(JSON.parse('"windows"'))"},
      {json::Value("\\"), R"(JSON.parse('"\\\\"'))"},  // one backslash: JSON has two, each escaped
      {json::Value("it's"), R"(JSON.parse('"it\'s"'))"},
      {json::Value("</script>\u2028"), "JSON.parse('\"</script>\u2028\"')"},
      {json::Value(json::Object{{"pattern", json::Value("brownfield")}}), R"(JSON.parse('{"pattern":"brownfield"}'))"},
      {json::Value(nullptr), "JSON.parse('null')"},
      {json::Value(7), "JSON.parse('7')"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_template("x = __TEMPLATE_v__;", {{"v", c.value}}), "x = " + c.expected + ";");
  }
}

TEST(RenderTemplate, ReplacesEveryOccurrenceOncePassAndLeavesUnknownPlaceholders) {
  // The first map holds values that turn into JSON.parse calls, the second holds script text. Both
  // b and s contain the placeholder of a, which has a value here, so a second scan would show up
  // as an extra JSON.parse('1'). A name found in neither map stays in the output as written.
  const std::string out = render_template("__TEMPLATE_a__ __TEMPLATE_b__ __TEMPLATE_a__ __TEMPLATE_unknown__ __TEMPLATE_s__",
                                          {{"a", json::Value(1)}, {"b", json::Value("__TEMPLATE_a__")}},
                                          {{"s", "run(__TEMPLATE_a__)"}});
  // Replacement text is never scanned again, so a value cannot pull in
  // another placeholder.
  EXPECT_EQ(out,
            "JSON.parse('1') JSON.parse('\"__TEMPLATE_a__\"') JSON.parse('1') __TEMPLATE_unknown__ "
            "run(__TEMPLATE_a__)");
}

TEST(RenderTemplate, ScriptsAreInsertedVerbatimAndEmptyScriptsVanish) {
  // Only the placeholder disappears. The line break after it is kept, so the next statement still
  // starts on its own line.
  EXPECT_EQ(render_template("a;__TEMPLATE_s__\nb;", {}, {{"s", ""}}), "a;\nb;");
  EXPECT_EQ(render_template("__TEMPLATE_s__", {}, {{"s", "'\\\""}}), "'\\\"");
}

TEST(JsonParseExpression, RawLineBreaksOfHandWrittenJsonCannotEndTheLiteral) {
  // A line break between JSON tokens is legal, but a raw one inside a quoted JavaScript literal is
  // a syntax error. It is written as \n, which JavaScript turns back into a line break before
  // JSON.parse sees it.
  EXPECT_EQ(json_parse_expression("[1,\n2]"), "JSON.parse('[1,\\n2]')");
}

TEST(BridgeScriptSet, ScriptsInRunningOrderWithLabelsAndWrappedPluginScripts) {
  const std::string sender = build_request_sender("0123456789abcdefghij");
  BridgeScriptInputs inputs;
  inputs.request_sender = sender;
  inputs.window_label = "main";
  inputs.webview_label = "side";
  inputs.plugin_scripts = {"first();", "second();"};
  const BridgeScriptSet set = build_bridge_script_set(inputs);
  // Four fixed scripts come first: bootstrap, request sender, labels and bundle. Each plugin
  // script then adds one, so two plugins give six. The check stops the test on a mismatch because
  // the lines below index into the list.
  ASSERT_EQ(set.scripts.size(), 6u);
  EXPECT_EQ(set.scripts[0], std::string(scripts::bootstrap));
  EXPECT_EQ(set.scripts[1], sender);
  EXPECT_NE(set.scripts[2].find(R"(label: JSON.parse('"main"'))"), std::string::npos);
  EXPECT_NE(set.scripts[2].find(R"(label: JSON.parse('"side"'))"), std::string::npos);
  EXPECT_EQ(set.scripts[4], "(function () { first(); })();");
  EXPECT_EQ(set.scripts[5], "(function () { second(); })();");

  // No placeholder may survive in the bundle, as render_template would silently leave a misspelled
  // name in the page's script.
  const std::string& bundle = set.scripts[3];
  EXPECT_EQ(bundle.find("__TEMPLATE_"), std::string::npos);
  EXPECT_EQ(bundle.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_NE(bundle.find(R"(JSON.parse('"http"'))"), std::string::npos);
  // Pattern, dispatcher, core and events, in that order.
  const auto pattern = bundle.find("__BRIDGE_PATTERN__");
  const auto ipc = bundle.find("'ipc'");
  const auto invoke = bundle.find("'invoke'");
  const auto events = bundle.find(event_dispatch_function_name);
  EXPECT_LT(pattern, ipc);
  EXPECT_LT(ipc, invoke);
  EXPECT_LT(invoke, events);

  // The same inputs are used again with just these two flags changed, so the bundle is still at
  // index 3 and the differences come from the flags.
  inputs.https_scheme = true;
  inputs.lock_prototypes = true;
  const std::string locked = build_bridge_script_set(inputs).scripts[3];
  EXPECT_NE(locked.find(R"(JSON.parse('"https"'))"), std::string::npos);
  // The freeze has to run before the rest of the bundle. If it were absent, find would return
  // npos, the largest position, and this comparison would fail as well.
  EXPECT_LT(locked.find("Object.freeze(Object.prototype)"), locked.find("__BRIDGE_PATTERN__"));
}

TEST(BridgeScriptSet, RequestSenderHoldsTheKeyOnlyAsALocalConstant) {
  const std::string sender = build_request_sender("KEY'\\key");
  EXPECT_EQ(sender.find("__TEMPLATE_"), std::string::npos);
  // The key holds an apostrophe and one backslash. JSON doubles the backslash and the literal
  // doubles it again, giving four, while the apostrophe gains a single one.
  EXPECT_NE(sender.find(R"(const invokeKey = JSON.parse('"KEY\'\\\\key"');)"), std::string::npos);
  EXPECT_NE(sender.find(R"(JSON.parse('"plugin:__BRIDGE_CHANNEL__|fetch"'))"), std::string::npos);
}

TEST(BridgeScriptSet, PathDataCarriesOneBackslashAndASemicolon) {
  const std::string script = path_plugin_script();
  // Four backslashes in the script stand for one in the page: the JavaScript literal halves them
  // to two, and JSON.parse reads those two as one.
  EXPECT_NE(script.find(R"(sep: JSON.parse('"\\\\"'))"), std::string::npos);
  EXPECT_NE(script.find(R"(delimiter: JSON.parse('";"'))"), std::string::npos);
}

}  // namespace
}  // namespace corvanel::bridge
