// The commands of an access list, laid out so that a decision is one hash
// lookup and a look at a few entries: every entry is stored once, every name
// in one buffer, and each command keeps the entries that allow and deny it
// both in their given order and split by the origin class their context
// serves. A local entry only ever matches a local page and a remote one only a
// remote page, so a call reads the entries of its own class alone, and
// whether a local page is denied is known before any call. Built once, then
// only read, so it needs no lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/access/access_entry.h"
#include "commands/access/call_origin.h"

namespace corvanel::commands {

class CommandIndex {
 public:
  using EntryId = std::uint32_t;

  void reserve(std::size_t commands, std::size_t name_bytes);
  EntryId add_entry(AccessEntry entry);
  // The entries (ids from add_entry) that allow and that deny `name`, each in
  // the order it is consulted. Each name is added once.
  void add_command(std::string_view name, std::span<const EntryId> allowed, std::span<const EntryId> denied);
  // Sorts the commands by name and makes the hash table; lookups work only
  // after it.
  void finish();

  // Calls keep(entry) for each entry that grants the call, in order, while it
  // returns true. False, having called nothing, when a denied entry matches
  // the origin (denials look at the context alone) or the command has no
  // allowing entry.
  template <typename Keep>
  bool for_each_granting(std::string_view command, std::string_view window_label, std::string_view webview_label,
                         const CallOrigin& origin, Keep keep) const;

  // Every command with its allowing and denying entries, in name order.
  template <typename Visit>
  void for_each_command(Visit visit) const;

 private:
  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  struct Command {
    std::uint32_t name_at = 0;
    std::uint32_t name_size = 0;
    Range allowed;         // as given
    Range denied;          // as given
    Range local_allowed;   // the allowing entries a local page can meet
    Range remote_allowed;  // those a remote page can meet, if its URL matches
    Range remote_denied;   // denials that apply to a remote page whose URL matches
    bool denied_locally = false;
  };

  std::string_view name_of(const Command& command) const {
    return std::string_view(names_.data() + command.name_at, command.name_size);
  }
  const Command* find(std::string_view name) const;
  Range add_refs(std::span<const EntryId> ids);
  std::span<const EntryId> refs(Range range) const {
    return std::span<const EntryId>(refs_).subspan(range.begin, range.end - range.begin);
  }

  std::vector<AccessEntry> entries_;
  std::string names_;
  std::vector<EntryId> refs_;
  std::vector<Command> commands_;  // by name, once finished
  // Open addressing with linear probing: indices into commands_, no_command
  // in an empty slot; a power of two at least twice the commands in size.
  static constexpr std::uint32_t no_command = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slots_;
};

template <typename Keep>
bool CommandIndex::for_each_granting(std::string_view command, std::string_view window_label,
                                     std::string_view webview_label, const CallOrigin& origin, Keep keep) const {
  const Command* found = find(command);
  if (found == nullptr) return false;
  if (origin.is_local()) {
    if (found->denied_locally) return false;
  } else {
    for (EntryId id : refs(found->remote_denied)) {
      if (entries_[id].context.matches(origin)) return false;
    }
  }
  bool granted = false;
  for (EntryId id : refs(origin.is_local() ? found->local_allowed : found->remote_allowed)) {
    const AccessEntry& entry = entries_[id];
    if (!entry.context.matches(origin) || !entry.covers(window_label, webview_label)) continue;
    granted = true;
    if (!keep(entry)) break;
  }
  return granted;
}

template <typename Visit>
void CommandIndex::for_each_command(Visit visit) const {
  for (const Command& command : commands_) {
    std::vector<const AccessEntry*> allowed;
    std::vector<const AccessEntry*> denied;
    for (EntryId id : refs(command.allowed)) allowed.push_back(&entries_[id]);
    for (EntryId id : refs(command.denied)) denied.push_back(&entries_[id]);
    visit(name_of(command), allowed, denied);
  }
}

}  // namespace corvanel::commands
