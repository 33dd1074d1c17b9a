// The per-thread localization record: the locale signal, the bundles, the named catalogs and the
// system's preferred languages, each part borrowed on its own.

#include "qor_localization/localization.hpp"

#include <optional>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor/env.hpp"
#include "qor/thread_slot.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_localization {
namespace {

// Holds a thread's current locale and message bundles and turns keys into text. state_cell builds
// the state on first use; formatting then borrows it, tries the bundles in a fixed order of
// fallbacks, and ends with a bracketed key when none has the message. Installing app catalogs
// swaps the app bundles and negotiates the locale anew from QOR_LOCALE or the preferred list, so
// system locales have to be added before that call to count. Arguments are converted and signals
// handed out without a borrow being held across them.
constexpr std::string_view kPseudoLocaleSuffix = "-XA";

struct LocalizationState {
  // Second choice for app messages when the current locale lacks the key; install_app_catalogs
  // sets it to the source language.
  std::string app_default_locale = "en";
  // Keyed by address, not by name: a registered Catalog has to stay alive at its place as long as
  // this map is used, and two catalogs may carry the same name.
  std::unordered_map<const Catalog*, BundleMap> registered_catalogs;
  BundleMap app_bundles;
  BundleMap core_bundles;
  qor_reactive::Signal<std::string> locale;
};

struct LocalizationRecord {
  // Empty until state_cell fills it.
  qor::BorrowCell<std::optional<LocalizationState>> state;
  // Kept in a cell of its own, so the list can be read or extended without creating the state or
  // touching its borrow.
  qor::BorrowCell<std::vector<std::string>> preferred_locales;
};

// Each thread has its own record, so a locale set on one thread does not change another's.
thread_local constinit qor::ThreadSlot<LocalizationRecord> g_record{"qor_localization"};

// The state, created on first use: QOR_LOCALE (normalised) or "en" as the locale, the
// framework's bundles built once.
qor::BorrowCell<std::optional<LocalizationState>>& state_cell() {
  auto& cell = g_record.get().state;
  // This borrow is a temporary that ends with the condition, which leaves the cell free for the
  // exclusive borrow further down.
  if (cell.borrow()->has_value()) return cell;
  LocalizationState state;
  const std::optional<std::string> requested = qor::env_text("QOR_LOCALE");
  const std::string initial = requested ? normalize_locale_tag(*requested) : std::string("en");
  state.core_bundles = build_bundles(core_catalog_pairs());
  // Created under the root owner, so the signal does not belong to whichever scope happens to ask
  // for a text first.
  state.locale = qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    return qor_reactive::Signal<std::string>::create(initial);
  });
  auto slot = cell.borrow_mut();
  // Checked again because the state was built with the cell unborrowed; if another call filled it
  // meanwhile, that state stays and this one is dropped.
  if (!slot->has_value()) slot->emplace(std::move(state));
  return cell;
}

FormatArgs convert_args(const TextArgs& args) {
  std::vector<std::pair<std::string, FluentValue>> out;
  out.reserve(args.size());
  for (const auto& [name, arg] : args) {
    FluentValue value;
    // The case numbers follow the order of the alternatives in TextArgs and must change with it.
    // Cases 2 to 4 call get() on the argument, so its value is read here, at conversion time.
    switch (arg.index()) {
      case 0:
        value = std::get<0>(arg);
        break;
      case 1:
        value = FluentNumber{std::get<1>(arg), {}};
        break;
      case 2:
        value = std::get<2>(arg).get();
        break;
      case 3:
        value = FluentNumber{static_cast<double>(std::get<3>(arg).get()), {}};
        break;
      case 4:
        value = FluentNumber{std::get<4>(arg).get(), {}};
        break;
    }
    out.emplace_back(name, std::move(value));
  }
  return make_format_args(std::move(out));
}

// Whether `locale` names the pseudo-locale, and the locale to look texts up in.
std::pair<bool, std::string_view> split_pseudo(std::string_view locale) {
  // The 3 is the length of the suffix. "de-XA" gives true and "de"; "en" gives false and "en". The
  // view points into the argument.
  if (locale.ends_with(kPseudoLocaleSuffix)) return {true, locale.substr(0, locale.size() - 3)};
  return {false, locale};
}

// Tries the requested locale, then the catalog's default. Pseudo-localizing applies to whichever
// text was found, but not to the missing-message text.
std::string format_in_catalog(const Catalog& catalog, const BundleMap& bundles,
                              std::string_view locale, std::string_view key,
                              const FormatArgs& args) {
  const auto [pseudo, lookup] = split_pseudo(locale);
  std::optional<std::string> text = lookup_in_bundles(bundles, lookup, key, args);
  if (!text) text = lookup_in_bundles(bundles, catalog.default_locale, key, args);
  if (!text) return missing_catalog_text(catalog.name, key);
  return pseudo ? pseudo_localize(*text) : std::move(*text);
}

std::string format_message(std::string_view key, std::string_view locale, const TextArgs& args) {
  auto& cell = state_cell();
  // Splitting at the last "::" lets a catalog name contain one: "a::b::c" means key "c" in catalog
  // "a::b".
  const std::size_t scope = key.rfind("::");
  if (scope != std::string_view::npos) {
    const std::string_view name = key.substr(0, scope);
    const std::string_view inner = key.substr(scope + 2);
    // Converted before the borrow, so that whatever get() on an argument runs does not meet a
    // borrowed state.
    const FormatArgs converted = convert_args(args);
    auto state = cell.borrow();
    const Catalog* found = nullptr;
    const BundleMap* bundles = nullptr;
    // Names need not be unique, so matches are counted. An unknown name and an ambiguous one both
    // end in the bracketed key, rather than a choice that depends on hash order.
    std::size_t matches = 0;
    for (const auto& [catalog, map] : (*state)->registered_catalogs) {
      if (catalog->name == name) {
        found = catalog;
        bundles = &map;
        ++matches;
      }
    }
    if (matches != 1) return missing_message_text(key);
    return format_in_catalog(*found, *bundles, locale, inner, converted);
  }
  const FormatArgs converted = convert_args(args);
  const auto [pseudo, lookup] = split_pseudo(locale);
  auto state = cell.borrow();
  const LocalizationState& s = **state;
  // App bundles come first, so an app can override a framework message. Its source-language text
  // even wins over a framework text in the current locale; "en" from the framework is the last
  // resort.
  std::optional<std::string> text = lookup_in_bundles(s.app_bundles, lookup, key, converted);
  if (!text) text = lookup_in_bundles(s.app_bundles, s.app_default_locale, key, converted);
  if (!text) text = lookup_in_bundles(s.core_bundles, lookup, key, converted);
  if (!text) text = lookup_in_bundles(s.core_bundles, "en", key, converted);
  if (!text) return missing_message_text(key);
  return pseudo ? pseudo_localize(*text) : std::move(*text);
}

// Builds the bundles at the first call for a catalog and returns early afterwards. It borrows the
// state exclusively even then, so the caller must not hold a borrow.
void register_catalog(const Catalog& catalog) {
  auto& cell = state_cell();
  auto state = cell.borrow_mut();
  auto& catalogs = (*state)->registered_catalogs;
  if (catalogs.contains(&catalog)) return;
  catalogs.emplace(&catalog, build_bundles(catalog.entries));
}

}  // namespace

// Returns the signal by value, so the borrow is over before the caller reads or writes it.
qor_reactive::Signal<std::string> locale_signal() {
  auto& cell = state_cell();
  return (*cell.borrow())->locale;
}

// The tag is not checked against the bundles; one without a bundle falls back during lookup.
void set_locale(std::string_view tag) { locale_signal().set(normalize_locale_tag(tag)); }

std::string tr(std::string_view key) {
  const std::string locale = locale_signal().get();
  return format_message(key, locale, {});
}

std::string localize_key(std::string_view locale, std::string_view key, const TextArgs& args) {
  return format_message(key, locale, args);
}

std::string localize_text(const Catalog& catalog, std::string_view locale, std::string_view key,
                          const TextArgs& args) {
  // Must come before the borrow below: registering needs exclusive access, and at() would throw
  // for an unregistered catalog.
  register_catalog(catalog);
  const FormatArgs converted = convert_args(args);
  auto& cell = state_cell();
  auto state = cell.borrow();
  const BundleMap& bundles = (*state)->registered_catalogs.at(&catalog);
  return format_in_catalog(catalog, bundles, locale, key, converted);
}

void install_app_catalogs(std::string_view source_language, std::span<const CatalogPair> pairs) {
  auto& cell = state_cell();
  std::vector<std::string> candidates;
  // QOR_LOCALE replaces the preferred list instead of leading it. If it cannot be served, the
  // source language is used, not a system language.
  if (std::optional<std::string> requested = qor::env_text("QOR_LOCALE")) {
    candidates.push_back(std::move(*requested));
  } else {
    candidates = *g_record.get().preferred_locales.borrow();
  }
  BundleMap app = build_bundles(pairs);
  // Declared outside the block so that the replaced bundles are destroyed after the exclusive
  // borrow has ended.
  BundleMap old;
  {
    auto state = cell.borrow_mut();
    LocalizationState& s = **state;
    old = std::exchange(s.app_bundles, std::move(app));
    s.app_default_locale = std::string(source_language);
    // An app without bundles of its own negotiates against the framework's languages. For example,
    // candidates "fr-CA" and "de" with bundles "de" and "en" choose "de".
    const BundleMap& available = s.app_bundles.empty() ? s.core_bundles : s.app_bundles;
    std::optional<std::string> chosen = negotiate_locale(candidates, available);
    // A signal write only marks dependants; their effects run later from the drain.
    s.locale.set(chosen ? std::move(*chosen) : std::string(source_language));
  }
}

void add_system_locales(std::span<const std::string> tags) {
  auto list = g_record.get().preferred_locales.borrow_mut();
  for (const std::string& tag : tags) {
    // Compared as given, without normalizing, so "de_DE" and "de-DE" may both be listed;
    // negotiate_locale normalizes them later.
    if (std::find(list->begin(), list->end(), tag) == list->end()) list->push_back(tag);
  }
}

std::vector<std::string> preferred_locales() { return *g_record.get().preferred_locales.borrow(); }

std::string start_localization(std::string_view source_language,
                               std::span<const CatalogPair> pairs) {
  install_app_catalogs(source_language, pairs);
  // An untracked read, so starting up inside a reactive scope does not make that scope depend on
  // the locale.
  return locale_signal().get_untracked();
}

}  // namespace qor_localization
