// Locale tags are compared as text, byte for byte: no locale object is built per lookup.

#include "qor_localization/locale_tags.hpp"

#include <algorithm>
#include <array>

#include "qor/env.hpp"
#include "qor/text.hpp"

namespace qor_localization {
namespace {

// Turns locale tags into lookups: cleans up environment values, picks a tag the bundles can serve,
// and finds the bundle and text for a key. A tag should pass through normalize_locale_tag first,
// because the map lookups and the language cut work on hyphens. negotiate_locale and choose_bundle
// share the same fallback from full tag to bare language, so a tag accepted by the first still
// finds its bundle in the second. The remaining helpers build pseudo-localized text and the
// bracketed text shown for a missing message. Apart from reading environment variables, the
// functions work on their arguments alone.
constexpr std::string_view kPseudoSuffix = " \u30FB\u30ED\u30F3\u30B0";
constexpr std::array<std::string_view, 11> kRtlLanguages = {"ar", "he", "iw", "fa", "ur", "ps",
                                                            "sd", "ug", "yi", "dv", "ku"};

// The pointer refers into the map, so it holds while that entry stays there.
const Bundle* find_bundle(const BundleMap& bundles, std::string_view tag) {
  auto it = bundles.find(tag);
  return it == bundles.end() ? nullptr : &it->second;
}

}  // namespace

// Letter case is kept: "pt_BR" becomes "pt-BR", but "PT_br" becomes "PT-br".
std::string normalize_locale_tag(std::string_view tag) {
  std::string out(tag);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// When "-u-" is absent, find gives npos and substr returns the whole tag. "de-DE-u-nu-latn" gives
// "de-DE". The result is a view into the argument.
std::string_view strip_unicode_extension(std::string_view tag) {
  return tag.substr(0, tag.find("-u-"));
}

std::string_view tag_language(std::string_view tag) { return tag.substr(0, tag.find('-')); }

bool is_rtl_language(std::string_view tag) {
  // Accepts both separators, so a raw tag works too: "AR_eg" is cut to "AR", then lowered to match
  // the table.
  const std::string language = qor::ascii_lower(tag.substr(0, tag.find_first_of("_-")));
  return std::find(kRtlLanguages.begin(), kRtlLanguages.end(), language) != kRtlLanguages.end();
}

void normalize_system_locale(std::vector<std::string>& list, std::string_view value) {
  // The encoding goes first, so that "C.UTF-8" is recognised as "C" below and "de_DE.UTF-8" ends
  // up as "de-DE".
  value = value.substr(0, value.find('.'));
  if (value.empty()) return;
  std::string tag = normalize_locale_tag(value);
  if (tag == "C" || tag == "POSIX") return;
  // A repeated tag keeps its earlier, more preferred place.
  if (std::find(list.begin(), list.end(), tag) != list.end()) return;
  list.push_back(std::move(tag));
}

std::vector<std::string> system_locale_list() {
  std::vector<std::string> list;
  // LANGUAGE holds a colon-separated list and ranks before the single-valued variables. With
  // LANGUAGE=de:en and LANG=de_DE.UTF-8 the result is de, en, de-DE.
  if (std::optional<std::string> language = qor::env_text("LANGUAGE")) {
    for (const std::string& piece : qor::split(*language, ':'))
      normalize_system_locale(list, piece);
  }
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::optional<std::string> value = qor::env_text(name))
      normalize_system_locale(list, *value);
  }
  return list;
}

// Returns the first candidate that can be served, as its full normalized tag and not as the map
// key that matched: "de-AT" with just a "de" bundle stays "de-AT".
std::optional<std::string> negotiate_locale(std::span<const std::string> candidates,
                                            const BundleMap& available) {
  for (const std::string& candidate : candidates) {
    std::string tag = normalize_locale_tag(candidate);
    const bool known = available.contains(std::string_view(tag)) ||
                       available.contains(strip_unicode_extension(tag)) ||
                       available.contains(tag_language(tag));
    // A pseudo-locale tag is accepted without a bundle, since its text is made from another
    // locale's.
    if (known || tag.ends_with("-XA")) return tag;
  }
  return std::nullopt;
}

// Goes from the most to the least specific tag. The Chinese aliases come last, so an existing "zh"
// bundle wins over them; without one, "zh-Hans" is served by "zh-CN".
const Bundle* choose_bundle(const BundleMap& bundles, std::string_view tag) {
  if (const Bundle* b = find_bundle(bundles, tag)) return b;
  const std::string_view base = strip_unicode_extension(tag);
  if (const Bundle* b = find_bundle(bundles, base)) return b;
  if (const Bundle* b = find_bundle(bundles, tag_language(tag))) return b;
  if (base == "zh-SG" || base == "zh-Hans" || base == "zh-Hans-CN") {
    return find_bundle(bundles, "zh-CN");
  }
  if (base == "zh-Hant" || base == "zh-Hant-TW") return find_bundle(bundles, "zh-TW");
  return nullptr;
}

std::optional<std::string> lookup_in_bundles(const BundleMap& bundles, std::string_view tag,
                                             std::string_view key, const FormatArgs& args) {
  const Bundle* bundle = choose_bundle(bundles, tag);
  if (bundle == nullptr) return std::nullopt;
  // The first dot splits the key: "login.title" asks for "login" with "title" as second argument,
  // and "a.b.c" splits into "a" and "b.c".
  const std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return bundle->format(key, std::nullopt, args);
  return bundle->format(key.substr(0, dot), key.substr(dot + 1), args);
}

std::string accent_vowels(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  // Going byte by byte is sound for UTF-8, because the bytes of a multi-byte character are all
  // above the ASCII range and fall through to the default case unchanged.
  for (char c : text) {
    switch (c) {
      case 'A':
        out += "\u00C1";
        break;
      case 'E':
        out += "\u00C9";
        break;
      case 'I':
        out += "\u00CD";
        break;
      case 'O':
        out += "\u00D3";
        break;
      case 'U':
        out += "\u00DA";
        break;
      case 'Y':
        out += "\u00DD";
        break;
      case 'a':
        out += "\u00E1";
        break;
      case 'e':
        out += "\u00E9";
        break;
      case 'i':
        out += "\u00ED";
        break;
      case 'o':
        out += "\u00F3";
        break;
      case 'u':
        out += "\u00FA";
        break;
      case 'y':
        out += "\u00FD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string pseudo_localize(std::string_view text) {
  std::string out = accent_vowels(text);
  out += kPseudoSuffix;
  return out;
}

std::string strip_isolation_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\u2068") || rest.starts_with("\u2069")) {
      // Both marks, U+2068 and U+2069, take three bytes in UTF-8.
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string missing_message_text(std::string_view key) {
  std::string out = "\u27E8";
  out += key;
  out += "\u27E9";
  return out;
}

// Uses the same "catalog::key" form that format_message accepts, so the text shown can be searched
// for as a key.
std::string missing_catalog_text(std::string_view catalog, std::string_view key) {
  std::string out = "\u27E8";
  out += catalog;
  out += "::";
  out += key;
  out += "\u27E9";
  return out;
}

}  // namespace qor_localization
