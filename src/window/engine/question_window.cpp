// The wait-or-reload question. The engine has no dialog to drive, and the
// silent page cannot show one: the question is a small page of ours in a
// window of its own, in a browser context of its own, so that a renderer
// other than the silent page's runs it. Its buttons settle a promise that
// the layer awaits with Runtime.evaluate: no binding, no message channel.
#include "common/json_writer.h"
#include "common/percent_encoding.h"
#include "window/engine/engine_platform_impl.h"

namespace corvanel::window::engine {
namespace {

// No script and no text of its own: the words are the host's, set by the
// script that awaits the answer, so the page needs no escaping of them.
constexpr std::string_view question_markup =
    "<!doctype html><meta charset=utf-8><title></title>"
    "<style>body{font:15px system-ui,sans-serif;margin:24px;color:#1f1f1f;background:#fff}"
    "p{margin:0 0 24px;line-height:1.4}div{text-align:right}"
    "button{font:inherit;padding:6px 18px;margin-left:8px}</style>"
    "<p id=message></p><div><button id=wait></button><button id=reload></button></div>";

std::string question_url() {
  return "data:text/html;charset=utf-8," + percent_encode(question_markup, PercentEncodeSet::component);
}

std::string question_script(const WaitOrReloadQuestion& question) {
  json::Writer words;
  words.begin_object()
      .key("title")
      .value(question.title)
      .key("message")
      .value(question.message)
      .key("wait")
      .value(question.wait)
      .key("reload")
      .value(question.reload)
      .end_object();
  // Run as soon as the page is ours (its document may still be parsing).
  return "(async () => { if (document.readyState === 'loading') await new Promise((parsed) =>"
         " addEventListener('DOMContentLoaded', parsed, { once: true })); const words = " +
         std::move(words).take() +
         "; const at = (id) => document.getElementById(id);"
         " document.title = words.title; at('message').textContent = words.message;"
         " at('wait').textContent = words.wait; at('reload').textContent = words.reload; at('wait').focus();"
         " return new Promise((answer) => { at('wait').onclick = () => answer('wait');"
         " at('reload').onclick = () => answer('reload'); }); })()";
}

}  // namespace

void EnginePlatform::Impl::ask_wait_or_reload(const std::string& label, const WaitOrReloadQuestion& question,
                                              WaitOrReloadReply reply) {
  auto* window = find_window(label);
  if (window == nullptr || !connection_) {
    // Nobody to ask: waiting loses nothing.
    post([reply = std::move(reply)] { reply(WaitOrReload::wait); });
    return;
  }
  withdraw_question(label);
  ++questions_asked_;
  window->question = ++next_question_;
  window->question_text = question;
  window->question_reply = std::move(reply);
  const std::uint64_t asked = window->question;
  connection_->send("", "Target.createBrowserContext", R"({"disposeOnDetach":true})",
                    [this, label, asked](const Reply& made) {
                      std::string_view context = made.ok() ? string_at(made.result, "browserContextId") : "";
                      open_question_window(label, asked, context);
                    });
}

void EnginePlatform::Impl::open_question_window(const std::string& label, std::uint64_t asked,
                                                std::string_view context) {
  auto* window = find_window(label);
  const bool still_asked = window != nullptr && window->question == asked;
  if (!still_asked || context.empty()) {
    if (!context.empty()) {
      connection_->send("", "Target.disposeBrowserContext", json::object_of("browserContextId", context));
    }
    if (still_asked) end_question(*window, WaitOrReload::wait);
    return;
  }
  window->question_context = std::string(context);
  json::Writer params;
  params.begin_object().key("url").value(question_url()).key("browserContextId").value(context);
  params.key("newWindow").value(true).key("width").value(480).key("height").value(200).end_object();
  connection_->send("", "Target.createTarget", std::move(params).take(), [this, label, asked](const Reply& created) {
    auto* shown = find_window(label);
    if (shown == nullptr || shown->question != asked) return;
    std::string_view target = created.ok() ? string_at(created.result, "targetId") : "";
    if (target.empty()) return end_question(*shown, WaitOrReload::wait);
    shown->question_target = std::string(target);
    // Its document may have come before this reply.
    const auto* frame = registry_.frame(target);
    auto session = registry_.session_of_target(target);
    if (frame != nullptr && frame->url.starts_with("data:") && session) on_question_shown(*shown, *session);
  });
}

EnginePlatform::Impl::Window* EnginePlatform::Impl::window_of_question(std::string_view target_id) {
  if (target_id.empty()) return nullptr;
  for (auto& [label, window] : windows_) {
    if (window->question_target == target_id) return window.get();
  }
  return nullptr;
}

void EnginePlatform::Impl::on_question_shown(Window& window, const std::string& session_id) {
  if (!window.question_session.empty()) return;
  window.question_session = session_id;
  const std::string script = question_script(window.question_text);
  const std::string label = window.config.label;
  const std::uint64_t asked = window.question;
  connection_->send_writing(
      session_id, "Runtime.evaluate", evaluate_params_size(script),
      [&](json::Writer& params) {
        params.begin_object().key("expression").value(script).key("awaitPromise").value(true);
        params.key("returnByValue").value(true).end_object();
      },
      [this, label, asked](const Reply& answered) {
        auto* asking = find_window(label);
        if (asking == nullptr || asking->question != asked) return;
        std::string_view choice;
        if (answered.ok() && answered.result["result"]["value"].get(choice) != simdjson::SUCCESS) choice = {};
        // A question closed by the user, or that could not be shown, is
        // answered wait: it loses nothing.
        end_question(*asking, choice == "reload" ? WaitOrReload::reload : WaitOrReload::wait);
      });
}

void EnginePlatform::Impl::withdraw_question(const std::string& label) {
  if (auto* window = find_window(label); window != nullptr && window->question != 0)
    end_question(*window, std::nullopt);
}

void EnginePlatform::Impl::end_question(Window& window, std::optional<WaitOrReload> answer) {
  if (!window.question_context.empty() && connection_) {
    // Its window and page go with it.
    connection_->send("", "Target.disposeBrowserContext", json::object_of("browserContextId", window.question_context),
                      [](const Reply&) {});
  }
  auto reply = std::move(window.question_reply);
  window.question = 0;
  window.question_context.clear();
  window.question_target.clear();
  window.question_session.clear();
  window.question_reply = nullptr;
  if (answer && reply) reply(*answer);
}

bool EnginePlatform::Impl::click_question_button(const std::string& label, std::string_view button) {
  auto* window = find_window(label);
  if (window == nullptr || window->question_session.empty() || !connection_) return false;
  connection_->send(window->question_session, "Runtime.evaluate",
                    json::object_of("expression", "document.getElementById('" + std::string(button) + "').click()"),
                    [](const Reply&) {});
  return true;
}

std::optional<WaitOrReloadQuestion> EnginePlatform::Impl::open_question(const std::string& label) {
  auto* window = find_window(label);
  if (window == nullptr || window->question == 0) return std::nullopt;
  return window->question_text;
}

}  // namespace corvanel::window::engine
