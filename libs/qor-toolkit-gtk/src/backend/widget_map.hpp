#pragma once

// A per-thread map keyed by widget (or another GObject). An entry goes by itself when its key
// object is finalized, so a new object that happens to get the same address never finds it.
// Each operation borrows the map for its own duration; replaced and removed values are dropped
// after the borrow is released. Main thread.

#include <glib-object.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/panic.hpp"

namespace qor_toolkit_gtk {

template <class V>
class WidgetMap {
 public:
  // `name` is static text naming the map's mark on its key objects.
  explicit WidgetMap(const char* name)
      : quark_(g_quark_from_static_string(name)), shared_(std::make_shared<Shared>()) {}
  WidgetMap(const WidgetMap&) = delete;
  WidgetMap& operator=(const WidgetMap&) = delete;

  // Stores the value under the key, answering the value it replaced.
  std::optional<V> insert(gpointer key, V value) {
    std::optional<V> replaced;
    bool fresh = false;
    {
      auto map = shared_->map.borrow_mut();
      auto [at, inserted] = map->try_emplace(key, std::move(value));
      if (!inserted) {
        replaced.emplace(std::move(at->second));
        at->second = std::move(value);
      }
      fresh = inserted;
    }
    if (fresh) watch(key);
    return replaced;
  }

  std::optional<V> remove(gpointer key) {
    std::optional<V> taken;
    {
      auto map = shared_->map.borrow_mut();
      auto found = map->find(key);
      if (found == map->end()) return std::nullopt;
      taken.emplace(std::move(found->second));
      map->erase(found);
    }
    delete static_cast<Watch*>(g_object_steal_qdata(G_OBJECT(key), quark_));
    return taken;
  }

  // A copy of the key's value (shared records: a new reference).
  std::optional<V> lookup(gpointer key) const {
    auto map = shared_->map.borrow();
    auto found = map->find(key);
    if (found == map->end()) return std::nullopt;
    return found->second;
  }

  // Copies of every key and value, taken under one borrow, in no particular order.
  std::vector<std::pair<gpointer, V>> entries() const {
    auto map = shared_->map.borrow();
    return {map->begin(), map->end()};
  }

  bool contains(gpointer key) const { return shared_->map.borrow()->contains(key); }
  std::size_t size() const { return shared_->map.borrow()->size(); }

  // Runs `action` with write access to the key's value; answers whether it ran.
  template <class F>
  bool update(gpointer key, F&& action) {
    auto map = shared_->map.borrow_mut();
    auto found = map->find(key);
    if (found == map->end()) return false;
    action(found->second);
    return true;
  }

 private:
  struct Shared {
    qor::BorrowCell<std::unordered_map<gpointer, V>> map;
  };
  // The mark a key object carries: finalizing the object removes its entry, unless the map is
  // gone by then.
  struct Watch {
    std::weak_ptr<Shared> map;
    gpointer key;
  };

  static void on_key_finalized(gpointer data) noexcept {
    std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
    qor::ffi_guard([&] {
      std::shared_ptr<Shared> shared = watch->map.lock();
      if (!shared) return;
      std::optional<V> taken;
      {
        auto map = shared->map.borrow_mut();
        auto found = map->find(watch->key);
        if (found == map->end()) return;
        taken.emplace(std::move(found->second));
        map->erase(found);
      }
    });
  }

  void watch(gpointer key) {
    g_object_set_qdata_full(G_OBJECT(key), quark_, new Watch{shared_, key}, &on_key_finalized);
  }

  GQuark quark_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace qor_toolkit_gtk
