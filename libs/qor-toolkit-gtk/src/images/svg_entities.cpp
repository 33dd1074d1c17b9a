// Replacing an SVG document's entity references as its parser does, within a bound on what they
// add.
#include "images/svg_entities.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "qor/hash.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::array<std::pair<std::string_view, char>, 5> kPredefined{
    {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}}};

bool ends_name(char c) {
  return c == ';' || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == ' ' ||
         c == '\t' || c == '\n' || c == '\r';
}

// A reference at an '&': its name (after '&', before ';') and its length, or none when the '&'
// starts no reference.
struct Reference {
  std::string_view name;
  std::size_t length = 0;
};

// Expects an '&' at `at`. For "&lt;" it gives the name "lt" and the length 4, so a caller skips
// the whole reference by adding the length. An empty name, or one cut short by a blank, a quote,
// another '&' or the end of the text, is no reference.
std::optional<Reference> reference_at(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && !ends_name(text[end])) ++end;
  if (end >= text.size() || text[end] != ';' || end == at + 1) return std::nullopt;
  return Reference{text.substr(at + 1, end - at - 1), end + 1 - at};
}

// The UTF-8 of a character reference's name ("#38", "#x26"), none when it names no character.
std::optional<std::string> character(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x')) {
    name.remove_prefix(1);
    base = 16;
  }
  std::uint32_t code = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), code, base);
  // The digits must fill the whole name, so "#38a" is refused. Zero needs its own test because
  // g_unichar_validate accepts it; that call turns away surrogates and codes above 0x10FFFF.
  if (error != std::errc() || end != name.data() + name.size() || name.empty() || code == 0 ||
      !g_unichar_validate(code)) {
    return std::nullopt;
  }
  // g_unichar_to_utf8 may write up to six bytes and adds no terminating zero, so the string takes
  // its length from the result.
  char utf8[6];
  return std::string(utf8, static_cast<std::size_t>(g_unichar_to_utf8(code, utf8)));
}

std::optional<char> predefined(std::string_view name) {
  for (const auto& [entity, c] : kPredefined) {
    if (name == entity) return c;
  }
  return std::nullopt;
}

// The value with its character references replaced, as a declaration replaces them; other
// references stay for their use.
std::string with_characters(std::string_view value) {
  std::string out;
  // Enough for the result, since a character's UTF-8 is shorter than any reference that spells it.
  out.reserve(value.size());
  for (std::size_t at = 0; at < value.size();) {
    const std::optional<Reference> reference =
        value[at] == '&' ? reference_at(value, at) : std::nullopt;
    const std::optional<std::string> c = reference ? character(reference->name) : std::nullopt;
    if (!c) {
      out += value[at++];
      continue;
    }
    // The character is not scanned again: "&#38;lt;" becomes "&lt;", which stays a reference to be
    // replaced at use.
    out += *c;
    at += reference->length;
  }
  return out;
}

// A length past any bound: lengths stop growing there, so that no sum of them overflows.
constexpr std::uint64_t kUntold = std::uint64_t{1} << 62;

// The shift by 20 turns bytes into MiB, so the message follows the constant.
std::string too_costly() {
  return fmt::format("entities that add more than {} MiB to the document",
                     kMaxSvgEntityGrowth >> 20);
}

}  // namespace

std::size_t SvgEntityNameHash::operator()(std::string_view name) const noexcept {
  // Drawn at the first call and fixed from then on: a table whose hash changed under it could no
  // longer find its entries.
  static const std::pair<std::uint64_t, std::uint64_t> key{qor::random_u64(), qor::random_u64()};
  return static_cast<std::size_t>(qor::siphash13(key.first, key.second, name));
}

std::optional<std::string> SvgEntities::declare(std::string_view name, std::string_view value,
                                                bool parameter) {
  // Looked for in the value as written, before character references are replaced, so "&#37;"
  // counts as plain text and passes.
  if (value.find('%') != std::string_view::npos) {
    return std::string("an entity that refers to a parameter entity");
  }
  // Markup written out, or as a character reference, which the declaration replaces.
  std::string replacement = with_characters(value);
  if (replacement.find('<') != std::string::npos) {
    return std::string("an entity that holds markup");
  }
  // Parameter entities and empty names go through the same checks but are not stored. try_emplace
  // leaves an entry that is already there untouched.
  if (!parameter && !name.empty()) entities_.try_emplace(name, Entity{std::move(replacement)});
  return std::nullopt;
}

// Walks the text by its references and measures each entity at its first use, keeping the result.
// With a = "xx" and b = "&a;&a;", measuring "&b;" walks a once, reuses its 2 for the second
// reference and gives 4, so repeated doubling costs no repeated work.
std::optional<std::uint64_t> SvgEntities::length_of(std::string_view text, int depth) {
  std::uint64_t length = 0;
  // Below 2^62 at the start of a round, the sum gains at most a span of the text and one entity of
  // up to 2^62, which fits in 64 bits. Stopping early may leave later entities unmeasured, but
  // charge() refuses such a length, so write() does not meet them.
  for (std::size_t at = 0; at < text.size() && length < kUntold;) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      length += text.size() - at;
      break;
    }
    length += amp - at;
    const std::optional<Reference> reference = reference_at(text, amp);
    if (!reference) {
      ++length;
      at = amp + 1;
      continue;
    }
    at = amp + reference->length;
    // Character references come first, then the predefined names, then the table, so a declared
    // "lt" is not consulted. write() must keep this order, or its output would differ from the
    // length measured here.
    if (const std::optional<std::string> c = character(reference->name)) {
      length += c->size();
      continue;
    }
    if (predefined(reference->name)) {
      ++length;
      continue;
    }
    const auto found = entities_.find(reference->name);
    if (found == entities_.end()) {
      length += reference->length;
      continue;
    }
    Entity& entity = found->second;
    // Still being measured means the walk is inside this entity's own replacement, directly or
    // through others, and would not end.
    if (entity.measure == Measure::Measuring) {
      refusal_ = "an entity that refers to itself";
      return std::nullopt;
    }
    if (entity.measure == Measure::Unmeasured) {
      // The text itself is depth 0, so a chain of 32 unmeasured entities passes and the 33rd is
      // refused. This bounds the recursion below.
      if (depth >= kMaxSvgEntityDepth) {
        refusal_ = fmt::format("entities nested more than {} deep", kMaxSvgEntityDepth);
        return std::nullopt;
      }
      entity.measure = Measure::Measuring;
      const std::optional<std::uint64_t> measured = length_of(entity.replacement, depth + 1);
      if (!measured) return std::nullopt;
      entity.length = *measured;
      entity.measure = Measure::Measured;
    }
    length += entity.length;
  }
  return std::min(length, kUntold);
}

// Runs only once the text was measured: every entity it reaches is measured, none refers to
// itself, and what it writes is within the bound.
void SvgEntities::write(std::string_view text, std::string& out) const {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(text.substr(at));
      return;
    }
    out.append(text.substr(at, amp - at));
    const std::optional<Reference> reference = reference_at(text, amp);
    if (!reference) {
      // Only the '&' is written; what follows it is scanned afresh in the next round.
      out += '&';
      at = amp + 1;
      continue;
    }
    at = amp + reference->length;
    if (const std::optional<std::string> c = character(reference->name)) {
      out += *c;
    } else if (const std::optional<char> p = predefined(reference->name)) {
      out += *p;
    } else if (const auto found = entities_.find(reference->name); found != entities_.end()) {
      // A replacement may hold references of its own, so it is walked like the text, while a
      // character above is written as it is.
      write(found->second.replacement, out);
    } else {
      out.append(text.substr(amp, reference->length));
    }
  }
}

std::optional<std::uint64_t> SvgEntities::charge(std::string_view text) {
  const std::optional<std::uint64_t> length = length_of(text, 0);
  if (!length) return std::nullopt;
  // Only growth counts: a text that shrinks earns nothing back for the others. A 3-byte "&a;" that
  // stands for 1000 bytes adds 997. The total is never lowered, so once past the bound every later
  // charge is refused too.
  if (*length > text.size()) growth_ = std::min(growth_ + (*length - text.size()), kUntold);
  if (growth_ > kMaxSvgEntityGrowth) {
    refusal_ = too_costly();
    return std::nullopt;
  }
  return length;
}

std::optional<std::string> SvgEntities::expand(std::string_view& text) {
  if (text.find('&') == std::string_view::npos) return std::nullopt;
  // Charged before anything is allocated, so the reserve below is at most the text's own size plus
  // the allowed growth.
  const std::optional<std::uint64_t> length = charge(text);
  if (!length) return refusal_;
  std::string& out = expansions_.emplace_back();
  out.reserve(static_cast<std::size_t>(*length));
  write(text, out);
  // Repointed only after the write, which still reads the old text and could move the buffer if it
  // outgrew the reserve.
  text = out;
  return std::nullopt;
}

std::optional<std::string> SvgEntities::count(std::string_view text) {
  // With no entity declared nothing can grow: character and predefined references shrink, and
  // unknown ones stay as written.
  if (entities_.empty() || text.find('&') == std::string_view::npos) return std::nullopt;
  if (!charge(text)) return refusal_;
  return std::nullopt;
}

}  // namespace qor_toolkit_gtk
