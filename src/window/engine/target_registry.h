// What the engine layer knows of the engine's targets: the sessions attached
// to pages and frames, the frames in them with their document URLs, the
// script contexts of each session, and the web view each belongs to. Context
// ids are per session and reused after process switches, so they are keyed
// by session and cleared with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvanel::window::engine {

struct SessionInfo {
  std::string target_id;
  std::string type;     // "page" or "iframe"
  std::string webview;  // owning web view's label, "" while unknown
  bool ready = false;   // set up and resumed
  std::unordered_map<std::int64_t, std::string> context_frames;      // context id -> frame id
  std::unordered_map<std::int64_t, std::string> context_unique_ids;  // context id -> the engine's unique id
};

struct FrameInfo {
  std::string session_id;
  std::string webview;
  std::string url;
};

class TargetRegistry {
 public:
  SessionInfo& add_session(const std::string& session_id, std::string target_id, std::string type,
                           std::string webview);
  // Removes the session with its frames; returns the frame ids removed.
  std::vector<std::string> remove_session(const std::string& session_id);
  SessionInfo* session(std::string_view session_id);
  std::optional<std::string> session_of_target(std::string_view target_id) const;
  // Every session of a web view, and its frames, change owner ("" = none).
  void set_owner(const std::string& session_id, const std::string& webview);
  void disown(const std::string& webview);
  std::vector<std::string> frames_of(const std::string& webview) const;
  std::vector<std::string> sessions_of(const std::string& webview) const;
  // The frames whose documents a session renders.
  std::vector<std::string> frames_of_session(const std::string& session_id) const;

  void context_created(const std::string& session_id, std::int64_t context_id, std::string frame_id,
                       std::string unique_id);
  void context_destroyed(const std::string& session_id, std::int64_t context_id);
  void contexts_cleared(const std::string& session_id);
  // The frame a context of a session runs in.
  const std::string* frame_of_context(std::string_view session_id, std::int64_t context_id);
  // The id that names the context across processes, where a plain id may be
  // reused; "" when unknown.
  std::string unique_id_of_context(std::string_view session_id, std::int64_t context_id);

  void frame_attached(const std::string& session_id, const std::string& frame_id);
  void frame_navigated(const std::string& session_id, const std::string& frame_id, std::string url);
  void frame_url_changed(const std::string& frame_id, std::string url);
  void frame_detached(const std::string& frame_id);
  const FrameInfo* frame(std::string_view frame_id) const;

 private:
  std::unordered_map<std::string, SessionInfo> sessions_;
  std::unordered_map<std::string, FrameInfo> frames_;
};

}  // namespace corvanel::window::engine
