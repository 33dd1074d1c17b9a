#pragma once
// Small closures the navigation pieces hand their rows: whether a row's section is the selected
// one, and a reset of a stored flag callback.

#include <string>
#include <utility>

#include "qor/function.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// True while the application's key of the selected section (read tracked) is `key`, byte for
// byte.
template <class Section>
qor::SharedFn<bool()> section_is_selected(qor_reactive::Signal<Section> selected,
                                          qor::SharedFn<std::string(const Section&)> section_key,
                                          std::string key) {
  return qor::share_fn<bool()>(
      [selected, section_key = std::move(section_key), key = std::move(key)] {
        return (*section_key)(selected.get()) == key;
      });
}

// Calls the callback the signal holds now (read untracked) with false.
inline qor::SharedFn<void()> reset_callback(
    qor_reactive::Signal<qor::SharedFn<void(bool)>> callback) {
  return qor::share_fn<void()>([callback] {
    const qor::SharedFn<void(bool)> current = callback.get_untracked();
    if (current) (*current)(false);
  });
}

}  // namespace qor_pieces
