/*
 * Record tables keyed by widgets are tested for their basic operations, their removal callbacks
 * and their borrowing rules, then for how entries disappear: by forget_widget, or when the widget
 * is finalized. Tables enroll in a per-thread list as they are constructed and leave it when
 * destroyed, so scopes and declaration order are part of what several tests check. Inner blocks
 * exist to finalize a widget while its table is still alive.
 */
#include "qor_contract/widget_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_contract::widget_records_gui_test {
namespace {

// A label kept alive by the test.
struct Label {
  qor_core::GRef<GObject> ref;
  GtkWidget* get() const { return GTK_WIDGET(ref.get()); }
};

// The new label's reference is held by the test, so the label is finalized when the returned value
// goes out of scope, unless something else holds it too.
Label new_label() { return {qor_core::GRef<GObject>::retain(G_OBJECT(gtk_label_new("x")))}; }

// Counts by walking the entries, which also works for keys that no longer have a widget to look
// up.
template <class V, class Key>
std::size_t entry_count(const WidgetRecords<V, Key>& registry) {
  std::size_t n = 0;
  registry.read([&](Key*, const V&) { ++n; });
  return n;
}

constexpr OnUnmount kForget = OnUnmount::forget;

TEST(WidgetRecords, KeepsOneRecordPerWidget) {
  WidgetRecords<std::string> registry{"test-registry", kForget};
  auto a = new_label();
  auto b = new_label();
  registry.insert(a.get(), std::string("first"));
  // Inserting under a key that is already present replaces its record, so three inserts leave two
  // entries.
  registry.insert(a.get(), std::string("second"));
  registry.insert(b.get(), std::string("b"));

  EXPECT_EQ(registry.lookup(a.get()), "second");
  EXPECT_TRUE(registry.contains(b.get()));
  EXPECT_EQ(entry_count(registry), 2u);

  // The update returns what the callback returns, here the edited string.
  EXPECT_EQ(registry.update(a.get(), [](std::string& s) { return s += "!"; }), "second!");
  bool ran = false;
  auto c = new_label();
  // With no record the callback must not run, and the missing result is told apart from a returned
  // false by nullopt.
  EXPECT_EQ(registry.update(c.get(), [&](std::string&) { return ran = true; }), std::nullopt);
  EXPECT_FALSE(ran);
  // A callback that returns nothing makes update answer with a plain bool: whether there was a
  // record.
  EXPECT_FALSE(registry.update(c.get(), [&](std::string&) { ran = true; }));
  EXPECT_FALSE(ran);

  EXPECT_EQ(registry.remove(a.get()), "second!");
  // Removing twice is harmless; the second call finds nothing.
  EXPECT_EQ(registry.remove(a.get()), std::nullopt);
  EXPECT_FALSE(registry.contains(a.get()));
  EXPECT_EQ(registry.lookup(c.get()), std::nullopt);
}

TEST(WidgetRecords, AReplacedRecordIsDropped) {
  WidgetRecords<std::shared_ptr<int>> registry{"test-registry", kForget};
  auto widget = new_label();
  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> first_alive = first;
  // Moving the pointer in leaves the table as its only strong owner, so the weak pointer shows
  // whether the replaced record was really destroyed.
  registry.insert(widget.get(), std::move(first));
  registry.insert(widget.get(), std::make_shared<int>(2));
  EXPECT_TRUE(first_alive.expired());
  EXPECT_EQ(*registry.lookup(widget.get()).value(), 2);
}

TEST(WidgetRecords, OnRemoveReceivesTheRecordAndMayUseTheRegistry) {
  std::vector<std::string> removed;
  // The registry is optional so that the callback can refer to it before it has been constructed.
  std::optional<WidgetRecords<std::string>> registry;
  auto widget = new_label();
  auto spare = new_label();
  registry.emplace("test-registry", kForget, qor::share_fn<void(std::string)>([&](std::string s) {
                     removed.push_back(s);
                     // The record added below reaches this callback too when its label is
                     // finalized at the end of the test. Returning early keeps that removal from
                     // inserting yet another record.
                     if (s != "record") return;
                     // The registry's map is free again while the callback runs.
                     EXPECT_FALSE(registry->contains(widget.get()));
                     registry->insert(spare.get(), "added by " + s);
                   }));
  registry->insert(widget.get(), std::string("record"));
  // The record went to the callback, so the caller of remove gets nothing back.
  EXPECT_EQ(registry->remove(widget.get()), std::nullopt);
  EXPECT_EQ(removed, std::vector<std::string>{"record"});
  EXPECT_EQ(registry->lookup(spare.get()), "added by record");
}

TEST(WidgetRecords, UsingTheRegistryInsideAnUpdatePanics) {
  WidgetRecords<int> registry{"test-registry", kForget};
  auto widget = new_label();
  registry.insert(widget.get(), 1);
  try {
    // An update holds the table mutably borrowed while its callback runs, so even a lookup from
    // inside is refused.
    registry.update(widget.get(), [&](int&) { (void)registry.lookup(widget.get()); });
    ADD_FAILURE() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "already mutably borrowed");
  }
  // Nested reads are fine.
  registry.read([&](GtkWidget* w, const int&) { EXPECT_TRUE(registry.contains(w)); });
}

TEST(ForgetWidget, RemovesTheWidgetFromEveryRegistry) {
  std::vector<int> removed;
  WidgetRecords<std::string> plain{"test-plain", kForget};
  WidgetRecords<int> with_callback{"test-with-callback", kForget,
                                   qor::share_fn<void(int)>([&](int n) { removed.push_back(n); })};
  WidgetRecords<bool> members{"test-members", kForget};
  // Names are listed in the order of construction, and the exact comparison needs a thread with no
  // other live tables.
  EXPECT_EQ(live_table_names(),
            (std::vector<std::string>{"test-plain", "test-with-callback", "test-members"}));

  auto widget = new_label();
  auto other = new_label();
  plain.insert(widget.get(), std::string("a"));
  with_callback.insert(widget.get(), 7);
  members.insert(widget.get(), true);
  plain.insert(other.get(), std::string("other"));

  forget_widget(widget.get());
  EXPECT_FALSE(plain.contains(widget.get()));
  EXPECT_FALSE(with_callback.contains(widget.get()));
  EXPECT_FALSE(members.contains(widget.get()));
  // The callback ran once, with the record that was removed.
  EXPECT_EQ(removed, std::vector<int>{7});
  EXPECT_EQ(plain.lookup(other.get()), "other");

  // A widget in no registry changes nothing.
  auto stranger = new_label();
  forget_widget(stranger.get());
  EXPECT_EQ(removed, std::vector<int>{7});
  EXPECT_EQ(entry_count(plain), 1u);
}

TEST(ForgetWidget, RegistriesCreatedByACallbackAreNotVisited) {
  // Declared before the registry, so it outlives the callback that fills it.
  std::optional<WidgetRecords<int>> late;
  auto widget = new_label();
  WidgetRecords<int> registry{"test-registry", kForget, qor::share_fn<void(int)>([&](int) {
                                // Constructing a table enrolls it in the list that forget_widget
                                // has just walked, which works because that borrow is over before
                                // callbacks run.
                                late.emplace("test-late", kForget);
                                late->insert(widget.get(), 2);
                              })};
  registry.insert(widget.get(), 1);
  forget_widget(widget.get());
  ASSERT_TRUE(late);
  // The late table was not among those collected, so the record inserted during the walk survives
  // it.
  EXPECT_TRUE(late->contains(widget.get()));
  EXPECT_EQ(live_table_names(), (std::vector<std::string>{"test-registry", "test-late"}));
}

// Finalizing a widget that was never forgotten must not leave its entries behind for a new
// widget that gets the same address.
TEST(ForgetWidget, AFinalizedWidgetLeavesNoEntryBehind) {
  // Declared before the tables, because the callback writes to it whenever a record is removed.
  std::vector<std::string> removed;
  WidgetRecords<std::string> labels{
      "test-labels", kForget,
      qor::share_fn<void(std::string)>([&](std::string s) { removed.push_back(s); })};
  WidgetRecords<int> flags{"test-flags", kForget};

  GtkWidget* window = gtk_window_new();
  GtkWidget* child = gtk_label_new("child");
  // The window now owns the child, so no reference of the test's own keeps either of them alive.
  gtk_window_set_child(GTK_WINDOW(window), child);
  gtk_window_present(GTK_WINDOW(window));
  labels.insert(child, std::string("child record"));
  flags.insert(child, 5);
  labels.insert(window, std::string("window record"));
  // Kept as an address to compare with later and never dereferenced, since the child is gone by
  // then.
  const void* old_child = child;

  gtk_window_destroy(GTK_WINDOW(window));  // finalizes the window and its child, never forgotten
  EXPECT_EQ(entry_count(labels), 0u);
  EXPECT_EQ(entry_count(flags), 0u);
  // Sorting makes the check independent of whether the window or its child is finalized first.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"child record", "window record"}));

  // Fresh widgets, whatever addresses they get, start without records.
  std::vector<Label> fresh;
  // Whether an address comes round again is up to the allocator, so reuse is noted but not
  // required.
  bool reused = false;
  for (int i = 0; i < 64; ++i) {
    fresh.push_back(new_label());
    reused = reused || fresh.back().get() == old_child;
    EXPECT_FALSE(labels.contains(fresh.back().get()));
    EXPECT_FALSE(flags.contains(fresh.back().get()));
  }
  (void)reused;
}

TEST(ForgetWidget, AForgottenWidgetIsWatchedAgainWhenRegisteredAgain) {
  WidgetRecords<int> registry{"test-registry", kForget};
  {
    const auto widget = qor_core::GRef<GtkWidget>::retain(gtk_label_new("x"));
    registry.insert(widget.get(), 1);
    // Forgetting also ends the watch on the widget, so the next insert has to set up a new one. If
    // it did not, the record 2 would still be counted after the block.
    forget_widget(widget.get());
    registry.insert(widget.get(), 2);
  }
  EXPECT_EQ(entry_count(registry), 0u);
}

// Every table leaves a mark of its own on its keys: a second table holding the same widget
// neither takes over the first one's finalize watch nor removes its entry.
TEST(WidgetRecords, TablesSharingAKeyKeepTheirOwnWatches) {
  ObjectRecords<int> first{"test-first", OnUnmount::keep};
  ObjectRecords<int> second{"test-second", OnUnmount::keep};
  {
    const auto widget = qor_core::GRef<GtkWidget>::retain(gtk_label_new("x"));
    first.insert(widget.get(), 1);
    second.insert(widget.get(), 2);
    // Removing from the second table must leave the first table's record and its watch in place.
    EXPECT_EQ(second.remove(widget.get()), 2);
    EXPECT_EQ(first.lookup(widget.get()), 1);
    // Inserting again after a removal has to watch the widget again, or this entry would outlive
    // the block.
    second.insert(widget.get(), 3);
  }
  EXPECT_EQ(first.size(), 0u) << "the first table's entry outlived its widget";
  EXPECT_EQ(second.size(), 0u);
}

// Two live tables of one name would share one mark on their keys, each replacing the other's
// watch: the second is refused. The name is free again once the first table is gone.
TEST(WidgetRecords, ASecondLiveTableOfOneNamePanics) {
  std::vector<std::string> names = live_table_names();  // other tests' tables may live on
  std::optional<WidgetRecords<int>> first;
  first.emplace("test-shared-name", kForget);
  try {
    // The constructor is expected to throw, so this table never becomes live and the list must
    // still hold the name just once.
    ObjectRecords<std::string> second{"test-shared-name", OnUnmount::keep};
    ADD_FAILURE() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "widget records: a second live table named test-shared-name");
  }
  // Both lists start from the tables that were alive before, so the checks hold even if that list
  // was not empty.
  const std::vector<std::string> before = names;
  names.push_back("test-shared-name");
  EXPECT_EQ(live_table_names(), names);
  first.reset();
  // Destroying the first table withdraws its name, leaving the earlier list unchanged.
  EXPECT_EQ(live_table_names(), before);
  WidgetRecords<int> again{"test-shared-name", kForget};
  EXPECT_EQ(live_table_names(), names);
}

// A table that keeps its records on unmount is left alone by forget_widget; finalization still
// clears it.
TEST(ForgetWidget, TablesThatKeepOnUnmountAreNotVisited) {
  WidgetRecords<int> forgets{"test-forgets", kForget};
  ObjectRecords<int> keeps{"test-keeps", OnUnmount::keep};
  {
    const auto widget = qor_core::GRef<GtkWidget>::retain(gtk_label_new("x"));
    forgets.insert(widget.get(), 1);
    keeps.insert(widget.get(), 2);
    forget_widget(widget.get());
    EXPECT_FALSE(forgets.contains(widget.get()));
    // Only the table made with forget loses its record; the other still answers with 2.
    EXPECT_EQ(keeps.lookup(widget.get()), 2);
  }
  // The block's end finalizes the label, and that clears the entry whatever the table does on
  // unmount.
  EXPECT_EQ(keeps.size(), 0u);
}

}  // namespace
}  // namespace qor_contract::widget_records_gui_test
