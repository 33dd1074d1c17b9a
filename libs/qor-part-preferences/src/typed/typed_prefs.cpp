// Preference signals and the effects that save them.
#include "qor_part_preferences/typed_prefs.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "qor/env.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "typed_state_impl.hpp"

namespace qor_part_preferences {
namespace {

using qor_core::Theme;
using qor_reactive::Signal;

// Matching is exact and case-sensitive: "1" and "0" are read although persist_bool_pref writes
// only "true" and "false", while "TRUE" gives none.
std::optional<bool> read_bool(std::string_view text) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

std::string_view theme_text(Theme theme) {
  switch (theme) {
    case Theme::Light:
      return "light";
    case Theme::Dark:
      return "dark";
    case Theme::System:
      // Leaves the switch for the shared return, so a value outside the enumerators is also
      // written as "system".
      break;
  }
  return "system";
}

// Compares against theme_text, so reading and writing share one spelling; a new theme must also
// join this list, or its saved text reads as none.
std::optional<Theme> read_theme(std::string_view text) {
  for (Theme theme : {Theme::Light, Theme::Dark, Theme::System}) {
    if (text == theme_text(theme)) return theme;
  }
  return std::nullopt;
}

// The unnamed pointer only selects the overload by type; initial_value passes null, and it is
// never dereferenced.
std::optional<bool> read_value(std::string_view text, bool*) { return read_bool(text); }
std::optional<Theme> read_value(std::string_view text, Theme*) { return read_theme(text); }
std::optional<std::string> read_value(std::string_view text, std::string*) {
  return std::string(text);
}

bool persist_value(std::string_view key, bool value) { return persist_bool_pref(key, value); }
bool persist_value(std::string_view key, Theme value) { return persist_theme_pref(key, value); }
bool persist_value(std::string_view key, const std::string& value) {
  return persist_string_pref(key, value);
}

template <class T>
T initial_value(const TypedPref<T>& pref) {
  // With the variable set to non-empty text, the signal starts from default_value() and the store
  // is not consulted; an unset or empty one falls through to the stored text.
  if (!pref.override_variable.empty()) {
    std::optional<std::string> override = qor::env_bytes(pref.override_variable);
    if (override && !override->empty()) return pref.default_value();
  }
  std::optional<std::string> stored = prefs_get(pref.key);
  if (!stored) return pref.default_value();
  std::optional<T> value = read_value(*stored, static_cast<T*>(nullptr));
  // Text that does not parse, such as "yes" for a bool, starts the signal at the default.
  return value ? std::move(*value) : pref.default_value();
}

// Saves every write of the signal after the first run, which only reads it.
template <class T>
void create_persist_effect(Signal<T> signal, const TypedPref<T>& pref) {
  qor_reactive::Effect::watch(
      [signal] { return signal.get(); },
      [key = std::string(pref.key), default_value = pref.default_value](const T& value) {
        // A value equal to the default is removed, not written: with a default of false, going
        // from true to false drops the key, and the next start asks default_value() again.
        if (value == default_value()) {
          reset_pref(key);
          return;
        }
        report_pref_write(key, persist_value(key, value));
      });
}

template <class T>
Signal<T> pref_signal(const TypedPref<T>& pref) {
  {
    // One signal per key and thread: later callers share it, so a second persist effect is not
    // created for it.
    auto& cache = detail::typed_prefs_state().pref_signal_cache;
    auto cached = cache.find(pref.key);
    if (cached != cache.end()) {
      if (const auto* signal = std::get_if<Signal<T>>(&cached->second)) return *signal;
    }
  }
  T initial = initial_value(pref);
  // Created under the root owner, not the caller's, because the cached signal and its effect must
  // outlast whichever scope asked first.
  return qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    Signal<T> signal = Signal<T>::create(std::move(initial));
    detail::typed_prefs_state().pref_signal_cache.insert_or_assign(std::string(pref.key), signal);
    create_persist_effect(signal, pref);
    return signal;
  });
}

}  // namespace

Signal<bool> typed_pref_bool(const TypedPref<bool>& pref) { return pref_signal(pref); }

Signal<Theme> typed_pref_theme(const TypedPref<Theme>& pref) { return pref_signal(pref); }

Signal<std::string> typed_pref_locale(const TypedPref<std::string>& pref) {
  return pref_signal(pref);
}

bool persist_bool_pref(std::string_view key, bool value) {
  return prefs_set(key, value ? "true" : "false");
}

bool persist_theme_pref(std::string_view key, Theme value) {
  return prefs_set(key, theme_text(value));
}

// The text is handed on unchanged, and read_value accepts any string, even an empty one.
bool persist_string_pref(std::string_view key, std::string_view value) {
  return prefs_set(key, value);
}

}  // namespace qor_part_preferences
