#pragma once

// Per-thread tables of the framework's own bookkeeping beside GTK widgets: one record per widget.
// Every registry is enrolled in its thread's remover list, so forget_widget drops a widget from
// all of them at once. An entry also goes by itself when its widget is finalized, so a new widget
// that happens to get the same address never inherits it. Main thread.
//
// Each operation takes the registry's map for its own duration: using a registry from inside
// registry_update's action, or while registry_read runs for a write, panics "already borrowed" /
// "already mutably borrowed". on_remove callbacks and dropped records run outside that borrow.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"

namespace qor_contract {

// Takes a widget's record out of one registry.
using Remover = qor::SharedFn<void(GtkWidget*)>;

namespace detail {
// Appends to this thread's remover list. Panics after the thread's state was torn down.
void enroll_remover(Remover remover);
// Makes the widget's finalization forget it in every registry of this thread (once per widget).
void watch_widget(GtkWidget* widget);
}  // namespace detail

// A handle: copies share the map and the callback.
template <class V>
class WidgetRegistry {
 public:
  using OnRemove = qor::SharedFn<void(V)>;

  struct Shared {
    qor::BorrowCell<std::unordered_map<GtkWidget*, V>> map;
    OnRemove on_remove;
  };

  explicit WidgetRegistry(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  Shared& shared() const noexcept { return *shared_; }

 private:
  std::shared_ptr<Shared> shared_;
};

// Takes the widget's record out. With an on_remove callback the callback receives it and nothing
// is returned; otherwise the record is returned.
template <class V>
std::optional<V> registry_remove(const WidgetRegistry<V>& registry, GtkWidget* widget) {
  std::optional<V> taken;
  {
    auto map = registry.shared().map.borrow_mut();
    auto found = map->find(widget);
    if (found == map->end()) return std::nullopt;
    taken.emplace(std::move(found->second));
    map->erase(found);
  }
  if (const auto& on_remove = registry.shared().on_remove) {
    (*on_remove)(std::move(*taken));
    return std::nullopt;
  }
  return taken;
}

// The remover enrolled for a registry: removes the widget's record, handing it to on_remove when
// there is one and dropping it otherwise.
template <class V>
Remover registry_handler_closure(const WidgetRegistry<V>& registry) {
  return qor::share_fn<void(GtkWidget*)>(
      [registry](GtkWidget* widget) { (void)registry_remove(registry, widget); });
}

// An empty registry, enrolled in this thread's remover list.
template <class V>
WidgetRegistry<V> new_spec_registry(typename WidgetRegistry<V>::OnRemove on_remove = nullptr) {
  auto shared = std::make_shared<typename WidgetRegistry<V>::Shared>();
  shared->on_remove = std::move(on_remove);
  WidgetRegistry<V> registry(std::move(shared));
  detail::enroll_remover(registry_handler_closure(registry));
  return registry;
}

// Stores the record under the widget, replacing (and dropping) any record already there.
template <class V>
void registry_insert(const WidgetRegistry<V>& registry, GtkWidget* widget, V record) {
  std::optional<V> replaced;  // dropped after the borrow
  {
    auto map = registry.shared().map.borrow_mut();
    auto [at, inserted] = map->try_emplace(widget, std::move(record));
    if (!inserted) {
      replaced.emplace(std::move(at->second));
      at->second = std::move(record);
    }
  }
  detail::watch_widget(widget);
}

// A copy of the widget's record (shared records: a new reference to the same record).
template <class V>
std::optional<V> registry_lookup(const WidgetRegistry<V>& registry, GtkWidget* widget) {
  auto map = registry.shared().map.borrow();
  auto found = map->find(widget);
  if (found == map->end()) return std::nullopt;
  return found->second;
}

template <class V>
bool registry_contains(const WidgetRegistry<V>& registry, GtkWidget* widget) {
  return registry.shared().map.borrow()->contains(widget);
}

// Runs `action` with write access to the widget's record and answers its result; nothing, without
// running it, when the widget has no record. An action without a result answers whether it ran.
template <class V, class F>
auto registry_update(const WidgetRegistry<V>& registry, GtkWidget* widget, F&& action) {
  using R = std::invoke_result_t<F&, V&>;
  auto map = registry.shared().map.borrow_mut();
  auto found = map->find(widget);
  if constexpr (std::is_void_v<R>) {
    if (found == map->end()) return false;
    action(found->second);
    return true;
  } else {
    if (found == map->end()) return std::optional<R>();
    return std::optional<R>(action(found->second));
  }
}

// Runs `action(widget, record)` for every record with read access; the order is undefined.
template <class V, class F>
void registry_read(const WidgetRegistry<V>& registry, F&& action) {
  auto map = registry.shared().map.borrow();
  for (const auto& [widget, record] : *map) action(widget, record);
}

// Removes the widget from every registry of this thread, running each on_remove. Registries
// created meanwhile (by a remover or callback) are not visited. Panics after the thread's state
// was torn down.
void forget_widget(GtkWidget* widget);

// A copy of this thread's remover list, in creation order.
std::vector<Remover> removers_snapshot();

}  // namespace qor_contract
