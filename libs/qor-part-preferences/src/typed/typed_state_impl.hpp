#pragma once
// The typed-preferences state of one thread.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/theme.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_part_preferences::detail {

// A preference's signal together with its value type.
using CachedPrefSignal =
    std::variant<qor_reactive::Signal<bool>, qor_reactive::Signal<qor_core::Theme>,
                 qor_reactive::Signal<std::string>>;

struct TypedPrefsState {
  std::map<std::string, CachedPrefSignal, std::less<>> pref_signal_cache;
  std::optional<qor_reactive::Signal<std::vector<std::string>>> failed_pref_keys;
};

// Created on first use. The record holds only handles, so it may be used across reactive calls.
TypedPrefsState& typed_prefs_state();

}  // namespace qor_part_preferences::detail
