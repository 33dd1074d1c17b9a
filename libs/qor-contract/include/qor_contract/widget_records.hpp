#pragma once

// Per-thread tables of the framework's own bookkeeping beside GTK widgets (or other GObjects):
// one record per object and table. The one way the framework remembers things about native
// objects between calls. Main thread.
//
// - An entry goes by itself when its object is finalized, so a new object that happens to get the
//   same address never finds it. The table holds no reference on its keys.
// - A table made with OnUnmount::forget is enrolled with forget_widget, which drops a widget from
//   every such table at once, in the order the tables were made.
// - Every table has a name, unique among the live tables of its thread: making a second one
//   panics "widget records: a second live table named <name>". The name is also the mark the
//   table leaves on its keys, so two tables can never share (and overwrite) a mark.
// - Each operation borrows the table's map for its own duration: using a table from inside
//   update's action, or while read runs for a write, panics "already borrowed" / "already
//   mutably borrowed". on_remove callbacks and dropped records run outside that borrow.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor/panic.hpp"

namespace qor_contract {

// The record of a table used as a set of widgets.
using Marker = qor::Unit;

// Whether forget_widget (a widget's unmount) drops the widget's record.
enum class OnUnmount : std::uint8_t { forget, keep };

namespace detail {

// The untyped part of a table, known to its thread's list.
class RecordTable {
 public:
  RecordTable(const char* name, OnUnmount on_unmount)
      : name_(name), on_unmount_(on_unmount), mark_(g_quark_from_static_string(name)) {}
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;
  virtual ~RecordTable() = default;

  const char* name() const noexcept { return name_; }
  OnUnmount on_unmount() const noexcept { return on_unmount_; }
  GQuark mark() const noexcept { return mark_; }
  // Takes the object's record out, as remove does.
  virtual void forget(gpointer key) = 0;

 private:
  const char* name_;
  OnUnmount on_unmount_;
  GQuark mark_;
};

// Adds a new table to this thread's list. Panics when a live table of this thread has its name,
// and after the thread's state was torn down.
void enroll_table(const std::shared_ptr<RecordTable>& table);
// Takes a dying table off this thread's list, releasing its name; nothing after teardown.
void withdraw_table(const RecordTable* table) noexcept;

}  // namespace detail

// Keys are Key* (GtkWidget by default; void for tables keyed by any GObject). Not copyable: a
// table is one per-thread record, reached through its owner's accessor.
template <class V, class Key = GtkWidget>
class WidgetRecords {
 public:
  using OnRemove = qor::SharedFn<void(V)>;

  // `name` is static text; with on_remove, a removed record (by remove, forget_widget or
  // finalization) is handed to it rather than dropped.
  WidgetRecords(const char* name, OnUnmount on_unmount, OnRemove on_remove = nullptr)
      : table_(std::make_shared<Table>(name, on_unmount, std::move(on_remove))) {
    detail::enroll_table(table_);
  }
  WidgetRecords(const WidgetRecords&) = delete;
  WidgetRecords& operator=(const WidgetRecords&) = delete;
  ~WidgetRecords() { detail::withdraw_table(table_.get()); }

  const char* name() const noexcept { return table_->name(); }

  // Stores the record under the key, answering the record it replaced.
  std::optional<V> insert(Key* key, V record) const {
    std::optional<V> replaced;
    bool fresh = false;
    {
      auto map = table_->map.borrow_mut();
      auto [at, inserted] = map->try_emplace(key, std::move(record));
      if (!inserted) {
        replaced.emplace(std::move(at->second));
        at->second = std::move(record);
      }
      fresh = inserted;
    }
    if (fresh) watch(key);
    return replaced;
  }

  // Takes the key's record out. With an on_remove callback the callback receives it and nothing
  // is answered; otherwise the record is answered.
  std::optional<V> remove(Key* key) const { return table_->take(key); }

  // A copy of the key's record (shared records: a new reference to the same record).
  std::optional<V> lookup(Key* key) const {
    auto map = table_->map.borrow();
    auto found = map->find(key);
    if (found == map->end()) return std::nullopt;
    return found->second;
  }

  bool contains(Key* key) const { return table_->map.borrow()->contains(key); }
  std::size_t size() const { return table_->map.borrow()->size(); }

  // Runs `action` with write access to the key's record and answers its result; nothing, without
  // running it, when the key has no record. An action without a result answers whether it ran.
  template <class F>
  auto update(Key* key, F&& action) const {
    using R = std::invoke_result_t<F&, V&>;
    auto map = table_->map.borrow_mut();
    auto found = map->find(key);
    if constexpr (std::is_void_v<R>) {
      if (found == map->end()) return false;
      action(found->second);
      return true;
    } else {
      if (found == map->end()) return std::optional<R>();
      return std::optional<R>(action(found->second));
    }
  }

  // Runs `action(key, record)` for every record with read access; the order is undefined.
  template <class F>
  void read(F&& action) const {
    auto map = table_->map.borrow();
    for (const auto& [key, record] : *map) action(static_cast<Key*>(key), record);
  }

  // Copies of every key and record, taken under one borrow, in no particular order.
  std::vector<std::pair<Key*, V>> entries() const {
    auto map = table_->map.borrow();
    std::vector<std::pair<Key*, V>> copies;
    copies.reserve(map->size());
    for (const auto& [key, record] : *map) copies.emplace_back(static_cast<Key*>(key), record);
    return copies;
  }

 private:
  struct Table final : detail::RecordTable {
    Table(const char* name, OnUnmount on_unmount, OnRemove on_remove_callback)
        : RecordTable(name, on_unmount), on_remove(std::move(on_remove_callback)) {}

    // The entry out of the map, then the mark off its key (unless it is being finalized).
    std::optional<V> take(gpointer key, bool finalizing = false) {
      std::optional<V> taken;
      {
        auto held = map.borrow_mut();
        auto found = held->find(key);
        if (found == held->end()) return std::nullopt;
        taken.emplace(std::move(found->second));
        held->erase(found);
      }
      if (!finalizing) delete static_cast<Watch*>(g_object_steal_qdata(G_OBJECT(key), mark()));
      if (on_remove) {
        (*on_remove)(std::move(*taken));
        return std::nullopt;
      }
      return taken;
    }

    void forget(gpointer key) override { (void)take(key); }

    qor::BorrowCell<std::unordered_map<gpointer, V>> map;
    OnRemove on_remove;
  };

  // The mark a key object carries: finalizing the object removes its entry, unless the table is
  // gone by then. GLib clears marks at the end of finalization: the address is only a key then.
  struct Watch {
    std::weak_ptr<Table> table;
    gpointer key;
  };

  static void on_key_finalized(gpointer data) noexcept {
    std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
    qor::ffi_guard([&] {
      if (std::shared_ptr<Table> table = watch->table.lock()) {
        (void)table->take(watch->key, /*finalizing=*/true);
      }
    });
  }

  void watch(gpointer key) const {
    g_object_set_qdata_full(G_OBJECT(key), table_->mark(), new Watch{table_, key},
                            &on_key_finalized);
  }

  std::shared_ptr<Table> table_;
};

// Records keyed by any GObject.
template <class V>
using ObjectRecords = WidgetRecords<V, void>;

// Removes the widget from every OnUnmount::forget table of this thread, in the order they were
// made, running each on_remove. Tables made meanwhile (by a callback) are not visited. Panics after
// the thread's state was torn down.
void forget_widget(GtkWidget* widget);

// The names of this thread's live tables, in the order they were made.
std::vector<std::string> live_table_names();

}  // namespace qor_contract
