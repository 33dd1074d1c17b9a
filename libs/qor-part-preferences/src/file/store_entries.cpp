// Reading a store's entries in place: lines are found once, sorted by their unescaped keys and
// looked up by binary search; the text form is made again only for a change.
#include "store_entries_impl.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qor_part_preferences::detail {
namespace {

// The byte a backslash escape stands for: e is "=", n and r are line breaks, and any other
// escaped byte stands for itself.
int unescaped(char c) noexcept {
  switch (c) {
    case 'e':
      return '=';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    default:
      return static_cast<unsigned char>(c);
  }
}

// The plain bytes of escaped text, one at a time (as prefs_unescape gives them).
class Unescaped {
 public:
  explicit Unescaped(std::string_view escaped) noexcept : text_(escaped) {}

  // The next plain byte, or -1 at the end.
  int next() noexcept {
    if (at_ == text_.size()) return -1;
    char c = text_[at_++];
    if (c != '\\') return static_cast<unsigned char>(c);
    if (at_ == text_.size()) return -1;  // a final lone backslash is dropped
    c = text_[at_++];
    return unescaped(c);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The plain bytes of a line's key, read in place up to the "=" that ends it.
class KeyBytes {
 public:
  explicit KeyBytes(const char* at) noexcept : at_(at) {}

  // The next plain byte, or -1 at the end of the key.
  int next() noexcept {
    char c = *at_;
    if (c == '=') return -1;
    ++at_;
    if (c != '\\') return static_cast<unsigned char>(c);
    c = *at_;
    if (c == '=') return -1;  // a final lone backslash is dropped
    ++at_;
    return unescaped(c);
  }

 private:
  const char* at_;
};

// Orders two keys in place by their plain bytes.
int compare_keys(const char* a, const char* b) noexcept {
  KeyBytes left(a);
  KeyBytes right(b);
  for (;;) {
    const int x = left.next();
    const int y = right.next();
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

// Orders a key in place against plain text.
int compare_key(const char* key, std::string_view plain) noexcept {
  KeyBytes left(key);
  for (std::size_t at = 0;; ++at) {
    const int x = left.next();
    const int y = at < plain.size() ? static_cast<unsigned char>(plain[at]) : -1;
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

bool escaped(std::string_view text) noexcept {
  return std::memchr(text.data(), '\\', text.size()) != nullptr;
}

// Appends the store's own form of escaped text: what prefs_escape makes of its plain bytes.
void append_canonical(std::string& out, std::string_view escaped_text) {
  // By memchr: a line may hold a whole document.
  const auto holds = [escaped_text](char c) {
    return std::memchr(escaped_text.data(), c, escaped_text.size()) != nullptr;
  };
  if (!holds('\\') && !holds('=') && !holds('\r')) {
    out += escaped_text;
    return;
  }
  Unescaped plain(escaped_text);
  for (int c = plain.next(); c >= 0; c = plain.next()) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '=':
        out += "\\e";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
}

std::string unescaped(std::string_view escaped_text) {
  if (!escaped(escaped_text)) return std::string(escaped_text);
  return prefs_unescape(escaped_text);
}

}  // namespace

std::size_t appended_start(std::string_view text) noexcept {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::string_view::npos;
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == kAppendedMark) return end + 1;
    at = end + 1;
  }
  return std::string_view::npos;
}

namespace {

// Sorts the lines by key, lines of one key in file order (their offsets break the tie), and keeps
// the last line of each key.
void fold_lines(std::vector<std::uint32_t>& lines, const char* base) {
  std::sort(lines.begin(), lines.end(), [base](std::uint32_t a, std::uint32_t b) {
    const int order = compare_keys(base + a, base + b);
    return order < 0 || (order == 0 && a < b);
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size() && compare_keys(base + lines[i], base + lines[i + 1]) == 0) continue;
    lines[kept++] = lines[i];
  }
  lines.resize(kept);
}

}  // namespace

std::optional<StoreEntries> StoreEntries::read(std::string bytes) {
  StoreEntries entries;
  entries.text_ = std::move(bytes);
  const std::string_view text = entries.text_;
  const char* base = entries.text_.data();
  auto before = [base](std::uint32_t a, std::uint32_t b) {
    return compare_keys(base + a, base + b) < 0;
  };
  const auto out_of_order = [&](auto a, auto b) { return !before(a, b); };
  std::vector<std::uint32_t>& lines = entries.lines_;
  // Whether the lines before the mark are as this store writes them: each holds an entry, none
  // ends in CR, and (below) their keys are in order, each once.
  bool written_form = text.empty() || text.back() == '\n';
  std::size_t whole_lines = 0;  // how many of the lines come before the mark
  // The cap counts entries, not lines: a key's appended lines replace its earlier ones. Lines are
  // folded to one per key once they pass the cap beyond what the last fold left, so they never
  // take more than twice the cap's memory however many lines the file holds.
  std::size_t fold_at = kMaxStoreEntries + 1;
  bool folded = false;
  auto whole_in_order = [&] {
    const auto whole_end = lines.begin() + static_cast<std::ptrdiff_t>(whole_lines);
    return std::adjacent_find(lines.begin(), whole_end, out_of_order) == whole_end;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      // An append cut short (by a crash or a full disk) is no entry.
      if (at >= entries.appended_from_) break;
      end = text.size();
    }
    const bool before_mark = at < entries.appended_from_;
    if (std::memchr(text.data() + at, '=', end - at) != nullptr) {
      if (lines.size() == fold_at) {
        if (!folded) written_form = written_form && whole_in_order();
        folded = true;
        fold_lines(lines, base);
        if (lines.size() > kMaxStoreEntries) return std::nullopt;
        fold_at = lines.size() + kMaxStoreEntries + 1;
      }
      lines.push_back(static_cast<std::uint32_t>(at));
      if (before_mark) {
        ++whole_lines;
        if (end > at && text[end - 1] == '\r') written_form = false;
        if (folded) written_form = false;  // its order was not checked
      }
    } else if (before_mark) {
      std::string_view line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line == kAppendedMark && end < text.size()) {
        entries.appended_from_ = end + 1;  // the first mark, which ends in LF
      } else {
        written_form = false;  // a line of no entry that is not the mark
      }
    }
    at = end + 1;
  }
  // A file this store wrote is in key order already, each key once, up to its appended lines.
  entries.written_form_ = written_form && (folded || whole_in_order());
  const bool ordered = std::adjacent_find(lines.begin(), lines.end(), out_of_order) == lines.end();
  if (!ordered) fold_lines(lines, base);
  if (lines.size() > kMaxStoreEntries) return std::nullopt;
  lines.shrink_to_fit();
  return entries;
}

std::string_view StoreEntries::escaped_key(std::uint32_t line) const noexcept {
  const char* start = text_.data() + line;
  const auto* equals =
      static_cast<const char*>(std::memchr(start, '=', text_.size() - line));  // in the line
  return {start, static_cast<std::size_t>(equals - start)};
}

std::string_view StoreEntries::escaped_value(std::uint32_t line) const noexcept {
  const std::size_t start = line + escaped_key(line).size() + 1;
  std::size_t end = text_.find('\n', start);
  if (end == std::string::npos) return std::string_view(text_).substr(start);
  if (end > start && text_[end - 1] == '\r') --end;  // a CR before the LF is no part of it
  return std::string_view(text_).substr(start, end - start);
}

std::vector<std::uint32_t>::const_iterator StoreEntries::lower_bound(std::string_view key) const {
  return std::lower_bound(lines_.begin(), lines_.end(), key,
                          [this](std::uint32_t line, std::string_view wanted) {
                            return compare_key(text_.data() + line, wanted) < 0;
                          });
}

bool StoreEntries::key_at(std::vector<std::uint32_t>::const_iterator at,
                          std::string_view key) const {
  return at != lines_.end() && compare_key(text_.data() + *at, key) == 0;
}

std::optional<std::string> StoreEntries::find(std::string_view key) const {
  const auto at = lower_bound(key);
  if (!key_at(at, key)) return std::nullopt;
  return unescaped(escaped_value(*at));
}

std::optional<std::string_view> StoreEntries::find_in_place(std::string_view key,
                                                            std::string& plain) const {
  const auto at = lower_bound(key);
  if (!key_at(at, key)) return std::nullopt;
  const std::string_view value = escaped_value(*at);
  if (!escaped(value)) return value;
  plain = prefs_unescape(value);
  return std::string_view(plain);
}

bool StoreEntries::contains(std::string_view key) const { return key_at(lower_bound(key), key); }

PrefsMap StoreEntries::to_map() const {
  PrefsMap map;
  for (std::uint32_t line : lines_) {
    map.emplace_hint(map.end(), unescaped(escaped_key(line)), unescaped(escaped_value(line)));
  }
  return map;
}

PrefsMap StoreEntries::starting_with(std::string_view prefix) const {
  PrefsMap map;
  for (auto at = lower_bound(prefix); at != lines_.end(); ++at) {
    std::string key = unescaped(escaped_key(*at));
    if (!key.starts_with(prefix)) break;  // the keys that begin with it come together
    map.emplace_hint(map.end(), std::move(key), unescaped(escaped_value(*at)));
  }
  return map;
}

std::optional<std::string> StoreEntries::append_bytes(std::string_view key,
                                                     std::string_view value) const {
  if (!written_form_ || text_.empty() || text_.back() != '\n') return std::nullopt;
  std::string bytes;
  if (appended_from_ == std::string::npos) {
    bytes += kAppendedMark;
    bytes += '\n';
  }
  append_prefs_escaped(bytes, key);
  bytes += '=';
  append_prefs_escaped(bytes, value);
  bytes += '\n';
  return bytes;
}

void StoreEntries::appended(std::string_view key, std::string_view bytes) {
  const std::size_t start = text_.size();
  text_ += bytes;
  if (appended_from_ == std::string::npos) appended_from_ = start + kAppendedMark.size() + 1;
  // The entry's line is the last one of the bytes.
  const std::string_view added = std::string_view(text_).substr(start, bytes.size() - 1);
  const std::size_t line_start = start + (added.rfind('\n') == std::string_view::npos
                                              ? 0
                                              : added.rfind('\n') + 1);
  const auto line = static_cast<std::uint32_t>(line_start);
  const auto at = lower_bound(key);
  if (key_at(at, key)) {
    lines_[static_cast<std::size_t>(at - lines_.begin())] = line;
  } else {
    lines_.insert(at, line);
  }
}

std::size_t StoreEntries::appended_size() const noexcept {
  return appended_from_ == std::string::npos ? 0 : text_.size() - appended_from_;
}

StoreEntries StoreEntries::with(std::string_view key, std::optional<std::string_view> value) && {
  StoreEntries made;
  made.lines_.reserve(lines_.size() + 1);
  // The other lines in the store's form, copied out before the old text's buffer is reused; the
  // key's own line, as large as the value, is not copied.
  auto copy_lines = [&](auto from, auto to, std::string& into) {
    for (auto line = from; line != to; ++line) {
      made.lines_.push_back(static_cast<std::uint32_t>(into.size()));
      append_canonical(into, escaped_key(*line));
      into += '=';
      append_canonical(into, escaped_value(*line));
      into += '\n';
    }
  };
  const auto at = lower_bound(key);
  std::string before;
  copy_lines(lines_.cbegin(), at, before);
  const std::size_t lines_before = made.lines_.size();
  std::string after;
  copy_lines(key_at(at, key) ? at + 1 : at, lines_.cend(), after);

  // A value read in place from this text (written back as it is) keeps the old buffer: it is
  // still to be read.
  const auto in_text = [this](std::string_view piece) {
    const char* start = text_.data();
    return std::greater_equal<const char*>()(piece.data(), start) &&
           std::less_equal<const char*>()(piece.data(), start + text_.size());
  };
  std::string& out = made.text_;
  if (!in_text(key) && !(value && in_text(*value))) {
    out = std::move(text_);
    out.clear();
  }
  const std::size_t least =
      before.size() + after.size() + (value ? key.size() + value->size() + 2 : 0);
  // A store grows a little at most changes: room for that is made once, not at each save.
  if (out.capacity() < least) out.reserve(least + least / 8);
  out += before;
  if (value) {
    made.lines_.insert(made.lines_.begin() + static_cast<std::ptrdiff_t>(lines_before),
                       static_cast<std::uint32_t>(out.size()));
    append_prefs_escaped(out, key);
    out += '=';
    append_prefs_escaped(out, *value);
    out += '\n';
  }
  const std::size_t shift = out.size();
  out += after;
  const std::size_t first_after = lines_before + (value ? 1 : 0);
  for (std::size_t line = first_after; line < made.lines_.size(); ++line) {
    made.lines_[line] += static_cast<std::uint32_t>(shift);
  }
  // One line per key, in key order, no CR and no mark: as this store writes a file.
  made.written_form_ = true;
  *this = StoreEntries();
  return made;
}

}  // namespace qor_part_preferences::detail
