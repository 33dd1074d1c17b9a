#pragma once

// Locale tags as plain text: normalising, the system's preferred languages, negotiation against
// catalogs, choosing a bundle for a key, the pseudo-locale and the right-to-left languages.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor_localization/bundle.hpp"

namespace qor_localization {

// Every "_" becomes "-"; nothing else changes.
std::string normalize_locale_tag(std::string_view tag);
// The tag cut before its first "-u-" (the whole tag when it has none).
std::string_view strip_unicode_extension(std::string_view tag);
// The text before the first "-" (the whole tag when it has none).
std::string_view tag_language(std::string_view tag);

// True for the languages written right to left (ar, he, iw, fa, ur, ps, sd, ug, yi, dv, ku).
bool is_rtl_language(std::string_view tag);

// Appends one environment value to a preferred-locale list: codeset cut, "_" → "-", "C",
// "POSIX", empty values and repeats skipped.
void normalize_system_locale(std::vector<std::string>& list, std::string_view value);
// LANGUAGE (split at ":"), then LC_ALL, LC_MESSAGES and LANG, read now.
std::vector<std::string> system_locale_list();

// The first candidate (normalised) that the catalogs have by itself, without its Unicode
// extension or by its language, or that names a pseudo-locale; nothing when none does.
std::optional<std::string> negotiate_locale(std::span<const std::string> candidates,
                                            const BundleMap& available);

// The bundle that answers a locale tag in one map, or nullptr.
const Bundle* choose_bundle(const BundleMap& bundles, std::string_view tag);
// Formats "message" or "message.attribute" with the bundle `choose_bundle` picks; nothing when
// that bundle lacks the message, the attribute or the message's own value.
std::optional<std::string> lookup_in_bundles(const BundleMap& bundles, std::string_view tag,
                                             std::string_view key, const FormatArgs& args);

// Vowels accented (A E I O U Y a e i o u y → Á É Í Ó Ú Ý á é í ó ú ý), then " ・ロング".
std::string pseudo_localize(std::string_view text);
std::string accent_vowels(std::string_view text);
// The text without U+2068 and U+2069.
std::string strip_isolation_marks(std::string_view text);

// "⟨key⟩" and "⟨catalog::key⟩".
std::string missing_message_text(std::string_view key);
std::string missing_catalog_text(std::string_view catalog, std::string_view key);

}  // namespace qor_localization
