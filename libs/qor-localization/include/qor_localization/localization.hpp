#pragma once

// The calling thread's localization: the current locale as a signal, the framework's and the
// application's bundles, named catalogs, and formatting a key through the fallback chain.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor_localization/bundle.hpp"
#include "qor_localization/text_arg.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_localization {

// The current locale tag. Reading it tracked makes a text follow locale changes.
qor_reactive::Signal<std::string> locale_signal();
// Writes the tag, "_" turned into "-", into the locale signal; no negotiation, no check.
void set_locale(std::string_view tag);

// The key's text in the current locale, without arguments (a tracked read of the locale).
std::string tr(std::string_view key);
// The key's text in `locale`: the application's catalogs in that locale, then in their source
// language, then the framework's in that locale, then in English; "⟨key⟩" when none has it.
// A key "catalog::key" is looked up in that registered catalog alone.
std::string localize_key(std::string_view locale, std::string_view key, const TextArgs& args);
// The key's text from `catalog` alone (registered first when needed).
std::string localize_text(const Catalog& catalog, std::string_view locale, std::string_view key,
                          const TextArgs& args);

// Replaces the application's bundles, remembers its source language and chooses the locale
// (QOR_LOCALE when set, else the system's preferred languages, negotiated; else the source).
void install_app_catalogs(std::string_view source_language, std::span<const CatalogPair> pairs);
// Appends the tags not yet among the preferred locales, in order.
void add_system_locales(std::span<const std::string> tags);
// The preferred locales added so far.
std::vector<std::string> preferred_locales();
// Start-up: installs the application's catalogs and answers the chosen locale, from which the
// caller sets the layout direction (is_rtl_language).
std::string start_localization(std::string_view source_language,
                               std::span<const CatalogPair> pairs);

}  // namespace qor_localization
