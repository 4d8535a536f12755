/*
 * Splits a path into a root and a list of components, works on that list and writes it back as
 * text. parse recognises the kind of root and drops repeated separators, resolve_dots handles "."
 * and "..", and format puts the pieces together again. The public functions refuse bad input
 * through check first, except is_absolute, which just parses. Functions that combine several
 * pieces check the finished text as well, since it can be longer than any piece.
 */
#include "commands/groups/windows_path.h"

#include <algorithm>

namespace corvanel::commands::windows_path {
namespace {

// A root ending in a backslash marks a rooted path; "C:" without one is relative to that drive.
// parts holds no empty components.
struct Parsed {
  std::string root;  // as it is written back: "", "\", "C:", "C:\", "\\server\share\", "\\?\C:\", ...
  bool verbatim = false;
  std::vector<std::string> parts;
  bool trailing = false;
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Folds ASCII letters only and ignores the locale; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

class Reader {
 public:
  Reader(std::string_view text, bool verbatim) : text_(text), verbatim_(verbatim) {}
  // Positions past the end count as no separator, so callers may probe ahead without checking the
  // length.
  bool is_separator(std::size_t at) const {
    return at < text_.size() && (text_[at] == '\\' || (!verbatim_ && text_[at] == '/'));
  }
  // The component at the position, then past the separators after it.
  std::string_view component() {
    std::size_t start = at_;
    while (at_ < text_.size() && !is_separator(at_)) ++at_;
    std::string_view part = text_.substr(start, at_ - start);
    skip_separators();
    return part;
  }
  void skip_separators() {
    while (is_separator(at_)) ++at_;
  }
  std::string_view rest() const { return text_.substr(at_); }
  std::size_t at_ = 0;

 private:
  std::string_view text_;
  bool verbatim_;
};

// Tests prefixes from the most specific to the least, because a verbatim or device path also
// begins with two separators and would otherwise be read as a share. For example, "C:\a\\b\" gives
// root "C:\", parts "a" and "b", and trailing true.
Parsed parse(std::string_view path) {
  Parsed parsed;
  parsed.verbatim = path.starts_with("\\\\?\\");
  Reader reader(path, parsed.verbatim);
  if (parsed.verbatim) {
    reader.at_ = 4;
    std::string_view rest = reader.rest();
    if (rest.size() >= 4 && iequals(rest.substr(0, 4), "UNC\\")) {
      reader.at_ += 4;
      std::string server(reader.component());
      std::string share(reader.component());
      parsed.root = "\\\\?\\UNC\\" + server + "\\" + (share.empty() ? "" : share + "\\");
    } else {
      parsed.root = "\\\\?\\" + std::string(reader.component()) + "\\";
    }
  } else if (reader.is_separator(0) && reader.is_separator(1)) {
    reader.at_ = 2;
    std::string_view rest = reader.rest();
    // Index 3 is the character after the dot or question mark. "//?/C:/x" lands here, not in the
    // verbatim branch, so its dots are still resolved.
    if (rest.size() >= 2 && (rest[0] == '.' || rest[0] == '?') && reader.is_separator(3)) {
      // A device path: "\\.\name\".
      reader.at_ = 4;
      parsed.root = std::string("\\\\") + rest[0] + "\\" + std::string(reader.component()) + "\\";
    } else {
      std::string server(reader.component());
      std::string share(reader.component());
      parsed.root = "\\\\" + server + "\\" + (share.empty() ? "" : share + "\\");
    }
  } else if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    parsed.root = std::string(path.substr(0, 2));
    reader.at_ = 2;
    // The separator goes into the root only if it was written: "C:a" keeps root "C:" and stays
    // relative.
    if (reader.is_separator(2)) parsed.root += '\\';
    reader.skip_separators();
  } else if (reader.is_separator(0)) {
    parsed.root = "\\";
    reader.skip_separators();
  }
  // No separator is left in front at this point, so the loop below yields no empty parts.
  std::size_t body_start = reader.at_;
  while (!reader.rest().empty()) parsed.parts.emplace_back(reader.component());
  // The root's own separator is not a trailing one: for "C:\" the body starts at 3, the path's
  // length, and this is false.
  parsed.trailing = path.size() > body_start && reader.is_separator(path.size() - 1);
  return parsed;
}

bool rooted(const Parsed& parsed) { return parsed.root.ends_with('\\'); }

void resolve_dots(Parsed& parsed) {
  if (parsed.verbatim) return;
  std::vector<std::string> out;
  for (auto& part : parsed.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." removes the name before it. With none left it is dropped below a root but kept in a
      // relative path: "C:\..\a" becomes "C:\a", while "a\..\..\b" becomes "..\b".
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted(parsed)) {
        out.push_back(part);
      }
      continue;
    }
    out.push_back(std::move(part));
  }
  parsed.parts = std::move(out);
}

std::string format(const Parsed& parsed, bool keep_trailing) {
  std::string text = parsed.root;
  // No separator is put between root and first part: a rooted path already has it, and adding one
  // to "C:" would turn "C:a" into "C:\a".
  for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += parsed.parts[i];
  }
  if (keep_trailing && parsed.trailing && !parsed.parts.empty()) text += '\\';
  return text.empty() ? "." : text;
}

Result<std::string> checked(std::string text) {
  if (auto ok = check(text); !ok) return std::move(ok).error();
  return text;
}

}  // namespace

std::size_t utf16_length(std::string_view path) {
  std::size_t units = 0;
  for (unsigned char byte : path) {
    // A two-byte character counts once; a four-byte one has a lead byte of 0xF0 or more and counts
    // twice.
    if ((byte & 0xC0) != 0x80) ++units;  // each lead byte starts a character
    if (byte >= 0xF0) ++units;           // beyond the basic plane: a surrogate pair
  }
  return units;
}

Result<void> check(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return make_error(std::string(nul_text));
  if (utf16_length(path) > max_length) return make_error(std::string(too_long_text));
  return {};
}

bool is_absolute(std::string_view path) { return rooted(parse(path)); }

Result<std::string> normalize(std::string_view path) {
  if (auto ok = check(path); !ok) return std::move(ok).error();
  if (path.starts_with("\\\\?\\")) return std::string(path);
  Parsed parsed = parse(path);
  resolve_dots(parsed);
  return format(parsed, true);
}

// A later rooted piece does not start the path anew: "a" and "C:\b" give "a\C:\b".
Result<std::string> join(const std::vector<std::string_view>& pieces) {
  std::string joined;
  for (auto piece : pieces) {
    if (auto ok = check(piece); !ok) return std::move(ok).error();
    if (piece.empty()) continue;
    if (!joined.empty()) joined += '\\';
    joined += piece;
  }
  if (joined.empty()) return std::string(".");
  // Only the result's length counts: long pieces may shorten when dots go.
  if (joined.starts_with("\\\\?\\")) return checked(std::move(joined));
  Parsed parsed = parse(joined);
  resolve_dots(parsed);
  return checked(format(parsed, true));
}

Result<std::string> resolve(const std::vector<std::string_view>& pieces, std::string_view current_directory) {
  std::string device;  // the root without its separator: "C:", "\\server\share", ""
  bool absolute = false;
  bool verbatim = false;
  std::vector<std::string> tail;  // components, last piece's last
  // Runs from the last piece to the first; index 0 stands for the current directory, hence the one
  // extra step. Pieces before the stopping point are not even checked.
  for (std::size_t i = pieces.size() + 1; i-- > 0;) {
    std::string_view piece = i == 0 ? current_directory : pieces[i - 1];
    if (auto ok = check(piece); !ok) return std::move(ok).error();
    if (piece.empty()) continue;
    Parsed parsed = parse(piece);
    std::string piece_device = parsed.root;
    if (piece_device.ends_with('\\')) piece_device.pop_back();
    // A piece on another drive than one already chosen does not take part.
    if (!device.empty() && !piece_device.empty() && !iequals(device, piece_device)) continue;
    if (device.empty() && !piece_device.empty()) {
      device = piece_device;
      verbatim = parsed.verbatim;
    }
    // Once a rooted piece is found, earlier ones can only supply the device. With piece "\a" and
    // current directory "D:\x", the tail stays "a" and the drive comes from the directory, giving
    // "D:\a".
    if (!absolute) {
      tail.insert(tail.begin(), parsed.parts.begin(), parsed.parts.end());
      absolute = rooted(parsed);
    }
    if (absolute && !device.empty()) break;
  }
  Parsed result;
  // The result is always rooted, even when nothing was: "D:a" with current directory "C:\x" gives
  // "D:\a".
  result.root = device + "\\";
  result.verbatim = verbatim;
  result.parts = std::move(tail);
  resolve_dots(result);
  return checked(format(result, false));
}

// Dots are not resolved here, so "a\.." gives "a".
Result<std::string> dirname(std::string_view path) {
  if (auto ok = check(path); !ok) return std::move(ok).error();
  Parsed parsed = parse(path);
  if (!parsed.parts.empty()) parsed.parts.pop_back();
  return format(parsed, false);
}

Result<std::string> basename(std::string_view path, std::string_view ext) {
  if (auto ok = check(path); !ok) return std::move(ok).error();
  if (ext.find('\0') != std::string_view::npos) return make_error(std::string(nul_text));
  Parsed parsed = parse(path);
  if (parsed.parts.empty()) return std::string();
  std::string name = parsed.parts.back();
  // The match is case-sensitive, and the length test keeps a name equal to ext whole: ".txt"
  // without ".txt" stays ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
  return name;
}

Result<std::string> extname(std::string_view path) {
  auto name = basename(path);
  if (!name) return name;
  // Without this test ".." would yield "." as its extension.
  if (name->find_first_not_of('.') == std::string::npos) return std::string();
  std::size_t dot = name->rfind('.');
  // "a.tar.gz" gives ".gz" and "a." gives ".", but ".profile" gives nothing.
  if (dot == std::string::npos || dot == 0) return std::string();
  return name->substr(dot);
}

}  // namespace corvanel::commands::windows_path
