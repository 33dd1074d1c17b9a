/*
 * Exercises registries that keep one record per GTK widget, using real labels and a window, so GTK
 * must be initialised before the tests run. The first group works on a single registry: insert,
 * look up, update and remove, then the removal callback and the rule against re-entering during an
 * update. The second group covers clean-up across registries, where a widget leaves them either
 * through forget_widget or by being finalized. Callbacks write into locals of the test, which are
 * declared before the registry so that they outlive it.
 */
#include "qor_contract/widget_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_contract::widget_registry_gui_test {
namespace {

// A label kept alive by the test.
struct Label {
  qor_core::GRef<GObject> ref;
  GtkWidget* get() const { return GTK_WIDGET(ref.get()); }
};

// gtk_label_new returns a floating reference. The GRef has to end up as the label's only owner, so
// that dropping the Label finalizes the widget.
Label new_label() { return {qor_core::GRef<GObject>::retain(G_OBJECT(gtk_label_new("x")))}; }

template <class V>
std::size_t entry_count(const WidgetRegistry<V>& registry) {
  // Counts by visiting, so a stale entry shows up even when no test still holds its widget.
  std::size_t n = 0;
  registry_read(registry, [&](GtkWidget*, const V&) { ++n; });
  return n;
}

TEST(WidgetRegistry, KeepsOneRecordPerWidget) {
  auto registry = new_spec_registry<std::string>();
  auto a = new_label();
  auto b = new_label();
  registry_insert(registry, a.get(), std::string("first"));
  registry_insert(registry, a.get(), std::string("second"));
  registry_insert(registry, b.get(), std::string("b"));

  EXPECT_EQ(registry_lookup(registry, a.get()), "second");
  EXPECT_TRUE(registry_contains(registry, b.get()));
  EXPECT_EQ(entry_count(registry), 2u);

  // The lambda's return type is deduced by value, so the update hands back a copy of the changed
  // text, not a reference into the record.
  EXPECT_EQ(registry_update(registry, a.get(), [](std::string& s) { return s += "!"; }), "second!");
  bool ran = false;
  auto c = new_label();
  // An empty optional means there was no record, which stays distinct from a callback that ran and
  // returned false.
  EXPECT_EQ(registry_update(registry, c.get(), [&](std::string&) { return ran = true; }),
            std::nullopt);
  EXPECT_FALSE(ran);
  // With a callback that returns nothing, the result only tells whether a record was found.
  EXPECT_FALSE(registry_update(registry, c.get(), [&](std::string&) { ran = true; }));
  EXPECT_FALSE(ran);

  EXPECT_EQ(registry_remove(registry, a.get()), "second!");
  EXPECT_EQ(registry_remove(registry, a.get()), std::nullopt);
  EXPECT_FALSE(registry_contains(registry, a.get()));
  EXPECT_EQ(registry_lookup(registry, c.get()), std::nullopt);
}

TEST(WidgetRegistry, AReplacedRecordIsDropped) {
  auto registry = new_spec_registry<std::shared_ptr<int>>();
  auto widget = new_label();
  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> first_alive = first;
  // Moved in so that the registry holds the only strong reference; a copy left here would keep the
  // weak pointer from expiring.
  registry_insert(registry, widget.get(), std::move(first));
  registry_insert(registry, widget.get(), std::make_shared<int>(2));
  EXPECT_TRUE(first_alive.expired());
  EXPECT_EQ(*registry_lookup(registry, widget.get()).value(), 2);
}

TEST(WidgetRegistry, OnRemoveReceivesTheRecordAndMayUseTheRegistry) {
  std::vector<std::string> removed;
  // Empty at first because the callback has to refer to the registry it is passed to; it is filled
  // before any removal can run the callback.
  std::optional<WidgetRegistry<std::string>> registry;
  auto widget = new_label();
  auto spare = new_label();
  registry = new_spec_registry<std::string>(qor::share_fn<void(std::string)>([&](std::string s) {
    removed.push_back(s);
    // The spare label's record also reaches this callback when that label is finalized at the end
    // of the test. Without this return it would be inserted again for a dying widget.
    if (s != "record") return;
    // The registry's map is free again while the callback runs.
    EXPECT_FALSE(registry_contains(*registry, widget.get()));
    registry_insert(*registry, spare.get(), "added by " + s);
  }));
  registry_insert(*registry, widget.get(), std::string("record"));
  // The record went to the callback, so the caller gets none, unlike removal from a registry
  // without a callback.
  EXPECT_EQ(registry_remove(*registry, widget.get()), std::nullopt);
  EXPECT_EQ(removed, std::vector<std::string>{"record"});
  EXPECT_EQ(registry_lookup(*registry, spare.get()), "added by record");
}

TEST(WidgetRegistry, UsingTheRegistryInsideAnUpdatePanics) {
  auto registry = new_spec_registry<int>();
  auto widget = new_label();
  registry_insert(registry, widget.get(), 1);
  try {
    // The update holds the record mutably while its callback runs, so even a lookup of the same
    // registry panics.
    registry_update(registry, widget.get(),
                    [&](int&) { (void)registry_lookup(registry, widget.get()); });
    ADD_FAILURE() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "already mutably borrowed");
  }
  // Nested reads are fine.
  registry_read(registry,
                [&](GtkWidget* w, const int&) { EXPECT_TRUE(registry_contains(registry, w)); });
}

TEST(ForgetWidget, RemovesTheWidgetFromEveryRegistry) {
  std::vector<int> removed;
  auto plain = new_spec_registry<std::string>();
  auto with_callback =
      new_spec_registry<int>(qor::share_fn<void(int)>([&](int n) { removed.push_back(n); }));
  auto members = new_spec_registry<bool>();
  // One remover per live registry. The exact count also requires that registries of earlier tests
  // have left the snapshot.
  EXPECT_EQ(removers_snapshot().size(), 3u);

  auto widget = new_label();
  auto other = new_label();
  registry_insert(plain, widget.get(), std::string("a"));
  registry_insert(with_callback, widget.get(), 7);
  registry_insert(members, widget.get(), true);
  registry_insert(plain, other.get(), std::string("other"));

  forget_widget(widget.get());
  EXPECT_FALSE(registry_contains(plain, widget.get()));
  EXPECT_FALSE(registry_contains(with_callback, widget.get()));
  EXPECT_FALSE(registry_contains(members, widget.get()));
  EXPECT_EQ(removed, std::vector<int>{7});
  EXPECT_EQ(registry_lookup(plain, other.get()), "other");

  // A widget in no registry changes nothing.
  auto stranger = new_label();
  forget_widget(stranger.get());
  EXPECT_EQ(removed, std::vector<int>{7});
  EXPECT_EQ(entry_count(plain), 1u);
}

TEST(ForgetWidget, RegistriesCreatedByACallbackAreNotVisited) {
  std::optional<WidgetRegistry<int>> late;
  auto widget = new_label();
  auto registry = new_spec_registry<int>(qor::share_fn<void(int)>([&](int) {
    // Created while forget_widget is walking the registries. The walk covers those present when it
    // began, so the record 2 inserted here survives.
    late = new_spec_registry<int>();
    registry_insert(*late, widget.get(), 2);
  }));
  registry_insert(registry, widget.get(), 1);
  forget_widget(widget.get());
  ASSERT_TRUE(late);
  EXPECT_TRUE(registry_contains(*late, widget.get()));
  EXPECT_EQ(removers_snapshot().size(), 2u);
}

// Finalizing a widget that was never forgotten must not leave its entries behind for a new
// widget that gets the same address.
TEST(ForgetWidget, AFinalizedWidgetLeavesNoEntryBehind) {
  std::vector<std::string> removed;
  auto labels = new_spec_registry<std::string>(
      qor::share_fn<void(std::string)>([&](std::string s) { removed.push_back(s); }));
  auto flags = new_spec_registry<int>();

  GtkWidget* window = gtk_window_new();
  GtkWidget* child = gtk_label_new("child");
  gtk_window_set_child(GTK_WINDOW(window), child);
  gtk_window_present(GTK_WINDOW(window));
  registry_insert(labels, child, std::string("child record"));
  registry_insert(flags, child, 5);
  registry_insert(labels, window, std::string("window record"));
  // Kept only to compare addresses; the child is gone by then and must not be dereferenced.
  const void* old_child = child;

  gtk_window_destroy(GTK_WINDOW(window));  // finalizes the window and its child, never forgotten
  EXPECT_EQ(entry_count(labels), 0u);
  EXPECT_EQ(entry_count(flags), 0u);
  // Sorted so that the check does not depend on which widget is finalized first.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"child record", "window record"}));

  // Fresh widgets, whatever addresses they get, start without records.
  std::vector<Label> fresh;
  bool reused = false;
  // Keeping all the labels alive gives each a different address, which raises the chance of
  // hitting the old one. Reuse is up to the allocator, so it is not asserted.
  for (int i = 0; i < 64; ++i) {
    fresh.push_back(new_label());
    reused = reused || fresh.back().get() == old_child;
    EXPECT_FALSE(registry_contains(labels, fresh.back().get()));
    EXPECT_FALSE(registry_contains(flags, fresh.back().get()));
  }
  (void)reused;
}

TEST(ForgetWidget, AForgottenWidgetIsWatchedAgainWhenRegisteredAgain) {
  auto registry = new_spec_registry<int>();
  {
    const auto widget = qor_core::GRef<GtkWidget>::retain(gtk_label_new("x"));
    registry_insert(registry, widget.get(), 1);
    forget_widget(widget.get());
    // Forgetting ended the first registration, so this insert has to set up the finalization watch
    // anew; otherwise the count after the block would be 1.
    registry_insert(registry, widget.get(), 2);
  }
  EXPECT_EQ(entry_count(registry), 0u);
}

}  // namespace
}  // namespace qor_contract::widget_registry_gui_test
