#pragma once
// Typed preferences: one key of the preference store bound to a reactive signal of a fixed value
// type. The first request on a thread reads the stored text and creates the signal; from then on
// every write of the signal (an equal value included) is saved by an effect, and a value equal to
// the preference's default removes the key instead. Signals and effects live under the root
// owner for as long as the thread. Main thread.

#include <string>
#include <string_view>
#include <vector>

#include "qor_core/theme.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_part_preferences {

template <class T>
struct TypedPref {
  std::string_view key;
  T (*default_value)();
  // When this environment variable is set to a non-empty value, the preference starts at its
  // default and the store is not read. Empty: no such variable.
  std::string_view override_variable;
};

// The appearance: stored as "light", "dark" or "system"; System by default.
inline constexpr TypedPref<qor_core::Theme> kAppearancePref{
    "qor.appearance", [] { return qor_core::Theme::System; }, "QOR_THEME"};
// The language: a locale code; the empty text (the system's language) by default.
inline constexpr TypedPref<std::string> kLanguagePref{"qor.locale", [] { return std::string(); },
                                                      "QOR_LOCALE"};

// The preference's signal, one per key and thread. Stored texts read exactly: "1" and "true"
// are true, "0" and "false" false; "light", "dark", "system" are the themes; any other text gives
// the default. A request for a key cached with another value type makes a new signal and effect
// and replaces the cache entry; the earlier ones keep working.
qor_reactive::Signal<bool> typed_pref_bool(const TypedPref<bool>& pref);
qor_reactive::Signal<qor_core::Theme> typed_pref_theme(const TypedPref<qor_core::Theme>& pref);
qor_reactive::Signal<std::string> typed_pref_locale(const TypedPref<std::string>& pref);

// Write the value's text form ("true"/"false", "light"/"dark"/"system", the text itself) under
// `key`; whether the store took it.
bool persist_bool_pref(std::string_view key, bool value);
bool persist_theme_pref(std::string_view key, qor_core::Theme value);
bool persist_string_pref(std::string_view key, std::string_view value);

// Removes `key` from the store and reports whether it is gone (report_pref_write).
void reset_pref(std::string_view key);

// On failure logs the refused write (WARN, qor_part_preferences::typed) and lists the key in
// failed_pref_keys; on success takes the key off that list.
void report_pref_write(std::string_view key, bool success);

// The keys whose last write the store refused, ascending by bytes, each once. Created empty on
// first use under an owner of its own, so no disposal removes it.
qor_reactive::Signal<std::vector<std::string>> failed_pref_keys();

}  // namespace qor_part_preferences
