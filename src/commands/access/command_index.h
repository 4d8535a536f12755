// The commands of an access list, laid out so that a decision is one hash
// lookup and a look at a few entries: every entry is stored once, every name
// in one buffer, and each command keeps the entries that allow and deny it
// both in their given order and split by the origin class their context
// serves. A local entry only ever matches a local page and a remote one only a
// remote page, so a call reads the entries of its own class alone, and
// whether a local page is denied is known before any call. Built once, then
// only read, so it needs no lock.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/access/access_entry.h"
#include "commands/access/call_origin.h"

namespace corvanel::commands {

class CommandIndex {
 public:
  using EntryId = std::uint32_t;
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
  // Open addressing with linear probing: indices into the commands,
  // no_command in an empty slot; a power of two at least four times the
  // commands in size. At a quarter full a name is found at its first slot
  // almost always (1.07 slots looked at on average for the built-in list,
  // 1.22 at half full), and the table is only four bytes a slot.
  static constexpr std::uint32_t no_command = 0xFFFFFFFFu;
  // What a lookup reads: owned by an index built at run time, or made by the
  // compiler for a list known when the program is built.
  struct Tables {
    std::string_view names;
    std::span<const EntryId> refs;
    std::span<const Command> commands;  // by name
    std::span<const std::uint32_t> slots;
  };

  // A name's hash, the same at compile and run time: eight bytes at a time,
  // the high half folded into the low bits that pick a slot.
  static constexpr std::uint64_t hash(std::string_view name) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t value = name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
      std::uint64_t chunk = 0;
      if (std::is_constant_evaluated()) {
        for (std::size_t i = 0; i < 8; ++i) chunk |= std::uint64_t(static_cast<unsigned char>(name[at + i])) << (8 * i);
      } else {
        // The same value as the loop on a little-endian machine.
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(&chunk, name.data() + at, 8);
      }
      value = (value ^ chunk) * multiplier;
    }
    if (at < name.size()) {
      std::uint64_t chunk = 0;
      const std::size_t rest = name.size() - at;
      if (std::is_constant_evaluated() || at == 0) {
        for (std::size_t i = 0; i < rest; ++i) {
          chunk |= std::uint64_t(static_cast<unsigned char>(name[at + i])) << (8 * i);
        }
      } else {
        // The last eight bytes in one load, shifted so that the ones already
        // hashed fall off: the loop's value without a step per byte.
        std::memcpy(&chunk, name.data() + name.size() - 8, 8);
        chunk >>= 8 * (8 - rest);
      }
      value = (value ^ chunk) * multiplier;
    }
    return value ^ (value >> 32);
  }

  // The slot table's size for a number of commands, and the table itself
  // filled from the commands' names (name_of(i) for command i): one layout
  // for tables made at run time and by the compiler, the one find() reads.
  static constexpr std::size_t slot_count_for(std::size_t commands) {
    std::size_t size = 2;
    while (size < 4 * commands) size *= 2;
    return size;
  }
  template <typename NameOf>
  static constexpr void fill_slots(std::span<std::uint32_t> slots, std::uint32_t commands, NameOf name_of) {
    const std::size_t mask = slots.size() - 1;
    for (auto& slot : slots) slot = no_command;
    for (std::uint32_t i = 0; i < commands; ++i) {
      std::size_t slot = hash(name_of(i)) & mask;
      while (slots[slot] != no_command) slot = (slot + 1) & mask;
      slots[slot] = i;
    }
  }

  // An index over tables the compiler made (they outlive every index), with
  // the entries their references name.
  static CommandIndex over(Tables tables, std::vector<AccessEntry> entries);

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
  Tables tables() const {
    if (fixed_) return *fixed_;
    return {names_, refs_, commands_, slots_};
  }
  static std::string_view name_of(const Tables& tables, const Command& command) {
    return tables.names.substr(command.name_at, command.name_size);
  }
  static std::span<const EntryId> refs(const Tables& tables, Range range) {
    return tables.refs.subspan(range.begin, range.end - range.begin);
  }
  static const Command* find(const Tables& tables, std::string_view name);
  Range add_refs(std::span<const EntryId> ids);

  std::vector<AccessEntry> entries_;
  std::optional<Tables> fixed_;
  // Built at run time (when fixed_ is empty):
  std::string names_;
  std::vector<EntryId> refs_;
  std::vector<Command> commands_;  // by name, once finished
  std::vector<std::uint32_t> slots_;
};

template <typename Keep>
bool CommandIndex::for_each_granting(std::string_view command, std::string_view window_label,
                                     std::string_view webview_label, const CallOrigin& origin, Keep keep) const {
  const Tables t = tables();
  const Command* found = find(t, command);
  if (found == nullptr) return false;
  const bool local = origin.is_local();
  if (local) {
    if (found->denied_locally) return false;
  } else {
    for (EntryId id : refs(t, found->remote_denied)) {
      if (entries_[id].context.matches(origin)) return false;
    }
  }
  bool granted = false;
  for (EntryId id : refs(t, local ? found->local_allowed : found->remote_allowed)) {
    const AccessEntry& entry = entries_[id];
    // A local entry matches every local page, and only local entries are in
    // a command's local range: only a remote entry's URL is left to match.
    if ((!local && !entry.context.matches(origin)) || !entry.covers(window_label, webview_label)) continue;
    granted = true;
    if (!keep(entry)) break;
  }
  return granted;
}

template <typename Visit>
void CommandIndex::for_each_command(Visit visit) const {
  const Tables t = tables();
  for (const Command& command : t.commands) {
    std::vector<const AccessEntry*> allowed;
    std::vector<const AccessEntry*> denied;
    for (EntryId id : refs(t, command.allowed)) allowed.push_back(&entries_[id]);
    for (EntryId id : refs(t, command.denied)) denied.push_back(&entries_[id]);
    visit(name_of(t, command), allowed, denied);
  }
}

}  // namespace corvanel::commands
