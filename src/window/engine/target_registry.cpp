/*
 * Keeps two maps, sessions and frames, joined by the session id stored in each frame. The owning
 * web view's label is held in both, so a change of owner has to reach both. A session must be
 * added before its contexts and frames are reported, since reports under an unknown session id
 * create nothing. Lookups by id hand out pointers into the maps, good only until that entry is
 * erased.
 */
#include "window/engine/target_registry.h"

namespace corvanel::window::engine {

SessionInfo& TargetRegistry::add_session(const std::string& session_id, std::string target_id, std::string type,
                                         std::string webview) {
  // An id seen before keeps its entry, with its ready flag and contexts; only the three fields
  // below are replaced.
  auto& session = sessions_[session_id];
  session.target_id = std::move(target_id);
  session.type = std::move(type);
  session.webview = std::move(webview);
  // A target's own frame has the target's id.
  frames_[session.target_id] = FrameInfo{session_id, session.webview, frames_[session.target_id].url};
  return session;
}

// Goes by the session a frame names now, not the one that first reported it. If S1 reports frame F
// and add_session then gives F to S2, removing S1 leaves F in place.
std::vector<std::string> TargetRegistry::remove_session(const std::string& session_id) {
  std::vector<std::string> removed;
  for (auto it = frames_.begin(); it != frames_.end();) {
    if (it->second.session_id == session_id) {
      // The key is copied out before erase destroys it.
      removed.push_back(it->first);
      it = frames_.erase(it);
    } else {
      ++it;
    }
  }
  sessions_.erase(session_id);
  return removed;
}

SessionInfo* TargetRegistry::session(std::string_view session_id) {
  auto found = sessions_.find(std::string(session_id));
  return found == sessions_.end() ? nullptr : &found->second;
}

// Sessions are keyed by their own id, so finding one by target takes a walk through them all.
std::optional<std::string> TargetRegistry::session_of_target(std::string_view target_id) const {
  for (const auto& [id, session] : sessions_) {
    if (session.target_id == target_id) return id;
  }
  return std::nullopt;
}

void TargetRegistry::set_owner(const std::string& session_id, const std::string& webview) {
  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return;
  found->second.webview = webview;
  // Frames carry their own copy of the label; those attached later take it from the session.
  for (auto& [id, frame] : frames_) {
    if (frame.session_id == session_id) frame.webview = webview;
  }
}

// Entries stay, only without an owner, so that set_owner can claim a session again.
void TargetRegistry::disown(const std::string& webview) {
  for (auto& [id, session] : sessions_) {
    if (session.webview == webview) session.webview.clear();
  }
  for (auto& [id, frame] : frames_) {
    if (frame.webview == webview) frame.webview.clear();
  }
}

std::vector<std::string> TargetRegistry::frames_of(const std::string& webview) const {
  std::vector<std::string> ids;
  for (const auto& [id, frame] : frames_) {
    if (frame.webview == webview) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> TargetRegistry::sessions_of(const std::string& webview) const {
  std::vector<std::string> ids;
  for (const auto& [id, session] : sessions_) {
    if (session.webview == webview) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> TargetRegistry::frames_of_session(const std::string& session_id) const {
  std::vector<std::string> ids;
  for (const auto& [id, frame] : frames_) {
    if (frame.session_id == session_id) ids.push_back(id);
  }
  return ids;
}

void TargetRegistry::context_created(const std::string& session_id, std::int64_t context_id, std::string frame_id,
                                     std::string unique_id) {
  // Looked up, not indexed, so a late report cannot bring a removed session back.
  auto* info = session(session_id);
  if (info == nullptr) return;
  // Both maps are written, erased and cleared together; a reused context id overwrites the old
  // values in each.
  info->context_frames[context_id] = std::move(frame_id);
  info->context_unique_ids[context_id] = std::move(unique_id);
}

void TargetRegistry::context_destroyed(const std::string& session_id, std::int64_t context_id) {
  auto* info = session(session_id);
  if (info == nullptr) return;
  info->context_frames.erase(context_id);
  info->context_unique_ids.erase(context_id);
}

void TargetRegistry::contexts_cleared(const std::string& session_id) {
  auto* info = session(session_id);
  if (info == nullptr) return;
  info->context_frames.clear();
  info->context_unique_ids.clear();
}

std::string TargetRegistry::unique_id_of_context(std::string_view session_id, std::int64_t context_id) {
  auto* info = session(session_id);
  if (info == nullptr) return {};
  auto found = info->context_unique_ids.find(context_id);
  return found == info->context_unique_ids.end() ? std::string() : found->second;
}

const std::string* TargetRegistry::frame_of_context(std::string_view session_id, std::int64_t context_id) {
  auto* info = session(session_id);
  if (info == nullptr) return nullptr;
  auto found = info->context_frames.find(context_id);
  return found == info->context_frames.end() ? nullptr : &found->second;
}

// Never overwrites an entry, whereas add_session always does, so the frame ends up with its own
// session in either order of events.
void TargetRegistry::frame_attached(const std::string& session_id, const std::string& frame_id) {
  auto* info = session(session_id);
  if (info == nullptr) return;
  // A frame in a process of its own belongs to its own session, whichever
  // session reports it first.
  frames_.try_emplace(frame_id, FrameInfo{session_id, info->webview, {}});
}

void TargetRegistry::frame_navigated(const std::string& session_id, const std::string& frame_id, std::string url) {
  // A navigation may be the first word of a frame; without this its URL would be lost.
  frame_attached(session_id, frame_id);
  if (auto found = frames_.find(frame_id); found != frames_.end()) found->second.url = std::move(url);
}

void TargetRegistry::frame_url_changed(const std::string& frame_id, std::string url) {
  if (auto found = frames_.find(frame_id); found != frames_.end()) found->second.url = std::move(url);
}

// Only the frame's entry goes; a session attached to it stays until remove_session.
void TargetRegistry::frame_detached(const std::string& frame_id) { frames_.erase(frame_id); }

const FrameInfo* TargetRegistry::frame(std::string_view frame_id) const {
  auto found = frames_.find(std::string(frame_id));
  return found == frames_.end() ? nullptr : &found->second;
}

}  // namespace corvanel::window::engine
