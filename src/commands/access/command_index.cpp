/*
 * Builds the lookup tables of an access list and finds commands in them. add_entry hands out ids,
 * add_command records names and id lists as offsets into shared buffers, and finish sorts the
 * commands and hashes them for find. An index made by over reads the tables it is given instead,
 * with no call to finish.
 */
#include "commands/access/command_index.h"

#include <algorithm>

namespace corvanel::commands {

CommandIndex::EntryId CommandIndex::add_entry(AccessEntry entry) {
  entries_.push_back(std::move(entry));
  return static_cast<EntryId>(entries_.size() - 1);
}

CommandIndex::Range CommandIndex::add_refs(std::span<const EntryId> ids) {
  const auto begin = static_cast<std::uint32_t>(refs_.size());
  refs_.insert(refs_.end(), ids.begin(), ids.end());
  return {begin, static_cast<std::uint32_t>(refs_.size())};
}

// The ids must already come from add_entry, since the split by class reads each entry's context.
void CommandIndex::add_command(std::string_view name, std::span<const EntryId> allowed,
                               std::span<const EntryId> denied) {
  Command command;
  command.name_at = static_cast<std::uint32_t>(names_.size());
  command.name_size = static_cast<std::uint32_t>(name.size());
  names_.append(name);
  command.allowed = add_refs(allowed);
  command.denied = add_refs(denied);

  const auto is_local = [this](EntryId id) { return entries_[id].context.kind == EntryContext::Kind::local; };
  // Each class keeps the given order, so the entries a call is granted by
  // come out in the order they were given.
  const auto add_class = [&](std::span<const EntryId> ids, bool local) {
    // Allowed ids 0, 1, 2 with only 1 remote append 0, 2 for the local range, then 1 for the
    // remote one.
    const auto begin = static_cast<std::uint32_t>(refs_.size());
    for (EntryId id : ids) {
      if (is_local(id) == local) refs_.push_back(id);
    }
    return Range{begin, static_cast<std::uint32_t>(refs_.size())};
  };
  command.local_allowed = add_class(allowed, true);
  command.remote_allowed = add_class(allowed, false);
  command.remote_denied = add_class(denied, false);
  // One flag is enough here, because a local entry matches every local page.
  command.denied_locally = std::any_of(denied.begin(), denied.end(), is_local);
  commands_.push_back(command);
}

CommandIndex CommandIndex::over(Tables tables, std::vector<AccessEntry> entries) {
  CommandIndex index;
  index.fixed_ = tables;
  index.entries_ = std::move(entries);
  return index;
}

void CommandIndex::finish() {
  const Tables t = tables();
  const auto by_name = [&t](const Command& a, const Command& b) { return name_of(t, a) < name_of(t, b); };
  // Tables made from constant data come in name order already.
  if (!std::is_sorted(commands_.begin(), commands_.end(), by_name)) {
    // Sorting has to precede fill_slots: slots hold positions in commands_, which a later reorder
    // would make wrong.
    std::sort(commands_.begin(), commands_.end(), by_name);
  }

  // Three commands need at least 12 slots, so the size doubles from 2 to 16.
  slots_.resize(slot_count_for(commands_.size()));
  fill_slots(slots_, static_cast<std::uint32_t>(commands_.size()),
             [&](std::uint32_t i) { return name_of(t, commands_[i]); });
}

const CommandIndex::Command* CommandIndex::find(const Tables& t, std::string_view name) {
  if (t.slots.empty()) return nullptr;
  const std::size_t mask = t.slots.size() - 1;
  // Probing wraps at the end through the mask and stops at the first empty slot, which
  // slot_count_for guarantees exists.
  for (std::size_t slot = hash(name) & mask; t.slots[slot] != no_command; slot = (slot + 1) & mask) {
    const Command& command = t.commands[t.slots[slot]];
    if (name_of(t, command) == name) return &command;
  }
  return nullptr;
}

}  // namespace corvanel::commands
