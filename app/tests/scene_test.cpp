/*
 * Exercises the model behind the item list: loading and saving, creating and deleting, the search
 * and show-done filters, the selection, the badge, undo and the section keys. Most scene cases put
 * a list in the store, load a `Scene` from it, change it through its methods or signals and read
 * the result untracked. Saves and effects are given their turn by running the loop until idle, so
 * a case does that before it looks at what was written or recomputed. The show-done switch is a
 * preference outside the scene, so cases that depend on it set it themselves.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "file/store_fs_impl.hpp"
#include "loom_fixture.hpp"
#include "model/scene.hpp"
#include "qor/text.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/presentation.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_reactive/effect.hpp"

namespace qorapp::model::scene_test {
namespace {

using ItemList = std::vector<Item>;

class SceneTest : public test_support::LoomTest {
 protected:
  Scene load() {
    return in_root([] { return Scene::load(); });
  }
  // Rebuilds plain items from the signals of each record, in store order and with no filter
  // applied, so one comparison covers every field, the order and the hidden items.
  ItemList items(const Scene& scene) const {
    ItemList out;
    for (std::uint64_t id : scene.store.keys()) {
      out.push_back(Item{id, scene.name(id).get_untracked(), scene.done(id).get_untracked(),
                         scene.kind(id).get_untracked(), scene.tint(id).get_untracked()});
    }
    return out;
  }
  // `visible_items` reads signals; the untracked scope lets a test ask for the answer once without
  // subscribing anything to it.
  std::vector<std::uint64_t> visible(const Scene& scene) const {
    return qor_reactive::untracked([&] { return scene.visible_items(); });
  }
  // Replaces the stored list before loading, so a case that calls this in a loop gets a new scene
  // with its own items each round.
  Scene with_items(ItemList list) {
    store(kItemsKey, items_json(list));
    return load();
  }
};

TEST_F(SceneTest, FirstStartShowsTheDefaultItemAndWritesNothing) {
  const Scene scene = load();
  loop.run_until_idle();
  // With no stored list the scene holds one default-constructed item. The save further down shows
  // its fields: id 1, an empty name, kind Note and tint Blue, which is why `toggle_done(1)` finds
  // it.
  EXPECT_EQ(items(scene), ItemList{Item{}});
  // Showing the default item is not a change: even after the loop has run there is no store file
  // at all.
  EXPECT_EQ(store_file(), std::nullopt);
  EXPECT_EQ(saved_lines(), 0u);
  EXPECT_EQ(scene.open_section(), Section::Welcome);
  EXPECT_EQ(scene.selected.get_untracked(), std::nullopt);
  EXPECT_EQ(scene.search.get_untracked(), "");

  // The first change writes the whole list, the default item included.
  scene.toggle_done(1);
  loop.run_until_idle();
  EXPECT_EQ(saved_lines(), 1u);
  EXPECT_EQ(saved(kItemsKey), R"([{"id":1,"name":"","done":true,"kind":"Note","tint":"Blue"}])");
}

TEST_F(SceneTest, StoredItemsLoadAndAnEmptyArrayStaysEmpty) {
  // A stored empty array is a list the user emptied, unlike a missing key, so the default item
  // does not come back.
  store(kItemsKey, "[]");
  EXPECT_TRUE(items(load()).empty());

  // The reader takes both record shapes, even mixed in one list: an object with named fields,
  // whose unknown "x" is skipped with all that is nested in it, and an array giving id, name,
  // done, kind and tint by position.
  store(kItemsKey,
        R"([{"id":4,"name":"a","done":true,"kind":"Idea","tint":"Green","x":[1,{"y":2}]},)"
        R"([2,"b",false,"Todo","Purple"]])");
  const Scene scene = load();
  EXPECT_EQ(items(scene), (ItemList{{4, "a", true, Kind::Idea, Tint::Green},
                                    {2, "b", false, Kind::Todo, Tint::Purple}}));
  loop.run_until_idle();
  EXPECT_EQ(saved_lines(), 0u);
  // A change to item 2 rewrites the whole list in the object shape, so item 4 loses its "x" and
  // the positional record gains field names.
  scene.toggle_done(2);
  loop.run_until_idle();
  EXPECT_EQ(saved(kItemsKey), R"([{"id":4,"name":"a","done":true,"kind":"Idea","tint":"Green"},)"
                              R"({"id":2,"name":"b","done":true,"kind":"Todo","tint":"Purple"}])");
}

// Each unreadable list is kept under a key of its own: a later one does not replace an earlier.
TEST_F(SceneTest, AnUnreadableListStartsEmptyAndIsKeptAsideBeforeTheFirstSave) {
  // One fault refuses the whole list: a kind in the wrong case ("note"), a missing "done", and
  // text left over after the closing bracket.
  const std::vector<std::string> unreadable = {
      R"([{"id":1,"name":"","done":false,"kind":"note","tint":"Blue"}])",
      R"([{"id":1,"name":"","kind":"Note","tint":"Blue"}])",
      R"([{"id":1,"name":"","done":false,"kind":"Note","tint":"Blue"}] x)",
  };
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    const std::string& text = unreadable[i];
    // The numbers count from 1 and go on from round to round, because the keys of earlier rounds
    // stay in the store: the first text lands under 1, the third under 3.
    const std::string aside = "app.items.unreadable." + std::to_string(i + 1);
    SCOPED_TRACE(text);
    store(kItemsKey, text);
    log->clear();
    const Scene scene = load();
    EXPECT_TRUE(items(scene).empty());
    bool warned = false;
    for (const auto& line : log->lines()) {
      warned |= line.starts_with("WARN  qor::prefs: could not read `app.items` from preferences: ");
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(log->contains("kept the unreadable `app.items` as `" + aside + "`"));
    // Read before anything is changed or the loop runs: the copy exists as soon as the load
    // returns, so the first save over `app.items` cannot lose the text.
    EXPECT_EQ(qor_part_preferences::prefs_get(aside), text);
    // The window says so, naming where the text was kept.
    loop.run_until_idle();
    const std::optional<qor_core::PendingPresentation> told = qor_core::pending_presentation();
    ASSERT_TRUE(told.has_value());
    const auto* alert = std::get_if<qor_core::modal::Alert>(&told->request);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "A saved list could not be read and was kept aside");
    const std::string message = alert->message.value_or("");
    EXPECT_NE(message.find(aside), std::string::npos) << message;
    EXPECT_EQ(message.find('`'), std::string::npos) << "an alert is plain text: " << message;
    // Answers this alert by its id, so the next round does not find it still pending in place of
    // its own.
    qor_core::respond_to_dialog(told->id, std::uint64_t{0});

    // The scene started empty, so the save that follows holds just the new item and replaces the
    // unreadable text under the main key.
    scene.create_item();
    loop.run_until_idle();
    auto written = parse_items_json(saved(kItemsKey).value_or(""));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value().size(), 1u);
  }
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    EXPECT_EQ(qor_part_preferences::prefs_get("app.items.unreadable." + std::to_string(i + 1)),
              unreadable[i]);
  }
}

// Opens of the store's files wait until released, as on a network home that stopped answering
// and came back. Installed for its scope.
class HeldStore {
 public:
  // Starts from a copy of the system's table and replaces only `open`, so the other operations
  // work as usual on a file once it is open.
  HeldStore() : table_(qor_part_preferences::detail::system_store_fs()) {
    // The lambda captures nothing and reaches the lock and flag through the static `gate()`. It
    // waits there and then makes the real call with the same arguments.
    table_.open = [](const char* path, int flags, mode_t mode) {
      std::unique_lock guard(gate().lock);
      gate().released.wait(guard, [] { return gate().open; });
      return qor_part_preferences::detail::system_store_fs().open(path, flags, mode);
    };
    // The gate is closed before the table is installed, so no open can slip through between the
    // two steps.
    gate().open = false;
    previous_ = qor_part_preferences::detail::swap_store_fs_for_tests(&table_);
  }
  // Waiting opens are let go before the earlier table returns; without the release a thread still
  // blocked in `open` would never wake.
  ~HeldStore() {
    release();
    qor_part_preferences::detail::swap_store_fs_for_tests(previous_);
  }
  // The installed table is a member of this object and the destructor puts the previous one back,
  // so a copy would restore it a second time.
  HeldStore(const HeldStore&) = delete;
  HeldStore& operator=(const HeldStore&) = delete;

  // The flag changes under the lock that the waiting side holds while testing it, so no wake-up is
  // missed. The gate then stays open, and a second call, such as the destructor's after a test's
  // own, changes nothing.
  void release() {
    std::lock_guard guard(gate().lock);
    gate().open = true;
    gate().released.notify_all();
  }

 private:
  struct Gate {
    std::mutex lock;
    std::condition_variable released;
    bool open = true;
  };
  // One gate serves the whole process and starts open; it is closed only while a `HeldStore` holds
  // it.
  static Gate& gate() {
    static Gate held;
    return held;
  }
  qor_part_preferences::detail::StoreFs table_;
  const qor_part_preferences::detail::StoreFs* previous_ = nullptr;
};

// A store that does not answer leaves the Scene empty and loading rather than holding the main
// thread; the items come in once it answers, and an add asked for meanwhile is made after them:
// the late load neither loses the add nor is written over by it, and the load itself is no change
// to save.
TEST_F(SceneTest, ItemsReadLateKeepTheAddAskedWhileTheyWereRead) {
  store(kItemsKey, items_json({{4, "a", true, Kind::Idea, Tint::Green}}));
  // The count so far is kept so that the last check can ask for exactly one save more: the add's,
  // with none for the late load.
  const std::size_t saves_before = saved_lines();
  // Held here without the start's bounded read ahead, the store would hold every read the main
  // thread makes: the show-done switch, which the scene reads as it loads, is read first.
  (void)show_done_pref();
  HeldStore held;
  const Scene scene = load();
  EXPECT_TRUE(scene.loading());
  EXPECT_TRUE(items(scene).empty());
  // Asked while the list is still being read, the add is put off: no item shows until the load has
  // finished.
  scene.create_item();
  EXPECT_TRUE(items(scene).empty());
  held.release();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop has to run for the read's result to reach the scene, and the short sleeps give the
  // read time. The deadline turns a load that never ends into a failed assertion below instead of
  // a hang.
  while (scene.loading() && std::chrono::steady_clock::now() < give_up) {
    loop.run_until_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(scene.loading());
  loop.run_until_idle();
  const ItemList now = items(scene);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], (Item{4, "a", true, Kind::Idea, Tint::Green}));
  // Id 5 follows the loaded item's 4, so the id was chosen after the load and not when the add was
  // asked for.
  EXPECT_EQ(now[1].id, 5u);
  EXPECT_EQ(scene.selected.get_untracked(), std::optional<std::uint64_t>(5));
  qor_app::flush_saves();
  auto written = parse_items_json(saved(kItemsKey).value_or(""));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), now);
  EXPECT_EQ(saved_lines(), saves_before + 1);
}

TEST_F(SceneTest, CreateItemTakesTheNextIdSelectsItAndOpensItems) {
  const Scene scene = with_items(
      {{7, "x", false, Kind::Note, Tint::Blue}, {3, "y", false, Kind::Note, Tint::Blue}});
  // This search would hide the new item, whose name is empty; creating it clears the search so
  // that it shows.
  scene.search.set("y");
  loop.run_until_idle();
  log->clear();
  scene.create_item();
  loop.run_until_idle();
  EXPECT_TRUE(log->contains("INFO  qorapp::model: Created item 8"));
  EXPECT_EQ(saved_lines(), 1u);
  // The new id is one more than the highest in the list, not than the last: 7 and 3 give 8. The
  // item goes to the end.
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{7, 3, 8}));
  EXPECT_EQ(scene.name(8).get_untracked(), "");
  EXPECT_FALSE(scene.done(8).get_untracked());
  EXPECT_EQ(scene.search.get_untracked(), "");
  EXPECT_EQ(scene.open_section(), Section::Items);
  EXPECT_EQ(scene.selected.get_untracked(), 8u);

  std::set<Kind> kinds;
  std::set<Tint> tints;
  // Kind and tint vary from one new item to the next, and 200 more must bring up three kinds and
  // four tints. Their ids run from 9 to 208, the last one staying selected.
  for (int i = 0; i < 200; ++i) scene.create_item();
  for (const Item& item : items(scene)) {
    kinds.insert(item.kind);
    tints.insert(item.tint);
  }
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(tints.size(), 4u);
  EXPECT_EQ(scene.selected.get_untracked(), 208u);
}

TEST_F(SceneTest, DeleteClearsOnlyItsOwnSelection) {
  const Scene scene = with_items(
      {{1, "a", false, Kind::Note, Tint::Blue}, {2, "b", false, Kind::Note, Tint::Blue}});
  scene.selected.set(2);
  scene.delete_item(1);
  EXPECT_EQ(scene.selected.get_untracked(), 2u);
  EXPECT_TRUE(log->contains("INFO  qorapp::model: Deleted item 1"));
  scene.delete_item(2);
  EXPECT_EQ(scene.selected.get_untracked(), std::nullopt);
  EXPECT_TRUE(scene.store.keys().empty());

  log->clear();
  // No item has id 9. Deleting it still clears a selection that names it, but logs no deletion,
  // and toggling it adds no record.
  scene.selected.set(9);
  scene.delete_item(9);
  scene.toggle_done(9);
  EXPECT_EQ(scene.selected.get_untracked(), std::nullopt);
  EXPECT_FALSE(log->contains("Deleted item"));
  EXPECT_TRUE(scene.store.keys().empty());
}

// Deleting the selected item clears the selection wherever it stood, with shown items after it,
// before it or none: the form never passes to an item the user did not pick.
TEST_F(SceneTest, DeletingTheSelectedItemClearsTheSelectionWhateverStandsBesideIt) {
  struct Case {
    std::string_view search;
    std::uint64_t deleted;
  };
  // "a" is in bread, tea and kale but not in rice, so item 2 has shown items on both sides and
  // item 4 stands last. "zz" hides them all, the deleted one included.
  const std::vector<Case> cases = {{"", 2}, {"", 4}, {"a", 2}, {"a", 4}, {"zz", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "search \"" << c.search << "\", delete " << c.deleted);
    const Scene scene = with_items({{1, "bread", false, Kind::Note, Tint::Blue},
                                    {2, "tea", false, Kind::Note, Tint::Blue},
                                    {3, "rice", false, Kind::Note, Tint::Blue},
                                    {4, "kale", false, Kind::Note, Tint::Blue}});
    scene.search.set(std::string(c.search));
    scene.selected.set(c.deleted);
    scene.delete_item(c.deleted);
    EXPECT_EQ(scene.selected.get_untracked(), std::nullopt);
    EXPECT_FALSE(scene.store.contains(c.deleted));
  }
}

TEST_F(SceneTest, SearchAndShowDoneFilterTheVisibleItems) {
  const Scene scene = with_items({{1, "Café", false, Kind::Note, Tint::Blue},
                                  {2, "coffee beans", true, Kind::Note, Tint::Blue},
                                  {3, "FEED", false, Kind::Note, Tint::Blue},
                                  {4, "", false, Kind::Note, Tint::Blue}});
  struct Case {
    std::string search;
    bool show_done;
    std::vector<std::uint64_t> ids;
  };
  // "É" finds "Café" since case is ignored, but "fe" does not, as accents count; it finds "coffee"
  // and "FEED". The empty name of item 4 matches the empty search alone, and item 2, being done,
  // drops out with the switch off.
  const std::vector<Case> cases = {
      {"", true, {1, 2, 3, 4}}, {"", false, {1, 3, 4}}, {"É", true, {1}}, {"fe", true, {2, 3}},
      {"fe", false, {3}},       {" ", true, {2}},       {"zz", true, {}},
  };
  for (const Case& c : cases) {
    scene.search.set(c.search);
    show_done_pref().set(c.show_done);
    EXPECT_EQ(visible(scene), c.ids) << '"' << c.search << "\" show_done " << c.show_done;
  }
  // With show-done off, marking an item done takes it out of the list at once.
  scene.search.set("");
  show_done_pref().set(false);
  scene.toggle_done(3);
  EXPECT_EQ(visible(scene), (std::vector<std::uint64_t>{1, 4}));
}

// The selection stays while its item is shown and leaves once a search, the show-done switch
// or an edit made under the search hides it.
TEST_F(SceneTest, TheSelectionLeavesOnlyWhenItsItemIsHidden) {
  // The search and the switch are settled first; the change comes after.
  struct Case {
    const char* name;
    std::string search;
    bool show_done;
    std::function<void(const Scene&)> change;
    bool kept;
  };
  // Item 2 is "Tea": "Ea" still finds it whatever the case. Under the search "te", "oat" hides it
  // while "steak" keeps it, the needle standing inside the word.
  const std::vector<Case> cases = {
      {"a search that still holds it", "", true, [](const Scene& s) { s.search.set("Ea"); }, true},
      {"a search that does not", "", true, [](const Scene& s) { s.search.set("milk"); }, false},
      {"a rename under the search", "te", true, [](const Scene& s) { s.name(2).set("oat"); },
       false},
      {"a rename the search still shows", "te", true,
       [](const Scene& s) { s.name(2).set("steak"); }, true},
      {"a rename under no search", "", true, [](const Scene& s) { s.name(2).set("oat"); }, true},
      {"done with show-done off", "", false, [](const Scene& s) { s.toggle_done(2); }, false},
      {"done with show-done on", "", true, [](const Scene& s) { s.toggle_done(2); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene = with_items(
        {{1, "milk", false, Kind::Note, Tint::Blue}, {2, "Tea", false, Kind::Note, Tint::Blue}});
    show_done_pref().set(c.show_done);
    scene.search.set(c.search);
    scene.selected.set(2);
    loop.run_until_idle();
    // The item has to be shown and selected before the change, or an empty selection afterwards
    // would say nothing about the change itself.
    ASSERT_EQ(scene.selected.get_untracked(), 2u);
    c.change(scene);
    loop.run_until_idle();
    EXPECT_EQ(scene.selected.get_untracked(),
              c.kept ? std::optional<std::uint64_t>(2) : std::nullopt);
  }
}

// The list and the badge are effects: a rename, a done flag, an undo's replay and a new item
// each run them again with the new answer.
TEST_F(SceneTest, FilterAndBadgeEffectsFollowRecordChanges) {
  const Scene scene = with_items(
      {{1, "tea", false, Kind::Note, Tint::Blue}, {2, "milk", false, Kind::Note, Tint::Blue}});
  auto history = qor_model::UndoHistory::create(100);
  scene.store.register_with_history(*history);
  std::vector<std::uint64_t> shown;
  std::string badge;
  const auto open = open_items(scene);
  in_root([&] {
    qor_reactive::Effect::create([&] { shown = scene.visible_items(); });
    qor_reactive::Effect::create([&] { badge = open_item_badge(*open); });
  });
  scene.search.set("t");
  loop.run_until_idle();
  // "t" is in tea and not in milk, while the badge counts both open items: the search does not
  // touch it.
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(badge, "2");

  scene.name(2).set("tonic");
  loop.run_until_idle();
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{1, 2}));

  show_done_pref().set(false);
  scene.toggle_done(1);
  loop.run_until_idle();
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(badge, "1");

  // Undo takes back the last change to the store, the done flag of item 1. The show-done switch is
  // not part of the history and stays off, which is why item 3, pushed as done below, is hidden
  // until it is reopened.
  ASSERT_TRUE(history->undo());
  loop.run_until_idle();
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(badge, "2");

  scene.search.set("");
  scene.store.push(Item{3, "bread", true, Kind::Note, Tint::Blue});
  loop.run_until_idle();
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{1, 2}));
  scene.done(3).set(false);
  loop.run_until_idle();
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(badge, "3");
}

TEST_F(SceneTest, BadgeAndDetailTitleFollowTheItems) {
  const Scene scene = with_items({{1, "a", false, Kind::Note, Tint::Blue},
                                  {2, "", true, Kind::Note, Tint::Blue},
                                  {3, "c", false, Kind::Note, Tint::Blue}});
  const auto open = open_items(scene);
  auto badge = [&] { return qor_reactive::untracked([&] { return open_item_badge(*open); }); };
  auto title = [&] { return qor_reactive::untracked([&] { return detail_title(scene); }); };
  EXPECT_EQ(badge(), "2");
  scene.toggle_done(1);
  scene.toggle_done(3);
  // With no item open the badge is an empty string, not "0".
  EXPECT_EQ(badge(), "");
  // The title falls back in two steps: "Items" with nothing selected, "Untitled" for a selected
  // item with an empty name, otherwise the name.
  EXPECT_EQ(title(), "Items");
  scene.selected.set(2);
  EXPECT_EQ(title(), "Untitled");
  scene.selected.set(1);
  EXPECT_EQ(title(), "a");
  for (std::uint64_t id : {1, 2, 3}) scene.delete_item(id);
  EXPECT_EQ(badge(), "");
}

TEST_F(SceneTest, UndoAfterCreateRemovesTheItemAgain) {
  const Scene scene = with_items({});
  auto history = qor_model::UndoHistory::create(100);
  scene.store.register_with_history(*history);
  scene.create_item();
  loop.run_until_idle();
  EXPECT_EQ(scene.store.keys().size(), 1u);
  ASSERT_TRUE(history->undo());
  loop.run_until_idle();
  EXPECT_TRUE(scene.store.keys().empty());
  // The undo is saved like any other change, and as an empty array, which loads again as an empty
  // list.
  EXPECT_EQ(saved(kItemsKey), "[]");
}

// The needle comes lower-cased; a name matches when it holds it once lower-cased, in plain ASCII
// (compared in place) as in any other script.
TEST(ItemMatches, ANameHoldsTheNeedleWhateverItsCase) {
  struct Case {
    std::string name;
    std::string needle;
    bool matches;
  };
  // "@" and "`" differ only in the bit that separates ASCII upper case from lower, so folding must
  // touch letters alone. "Straße" keeps its ß, which lower-casing does not turn into "ss", and
  // "clair" is found after a letter outside ASCII.
  const std::vector<Case> cases = {
      {"Plan 12", "n 1", true},  {"PLAN", "plan", true}, {"Plan", "plans", false},
      {"Note [A]", "[a]", true}, {"Note @", "`", false}, {"Z", "z", true},
      {"tea", "é", false},       {"CAFÉ", "café", true}, {"Straße", "strasse", false},
      {"ÉCLAIR", "clair", true},
  };
  for (const Case& c : cases) {
    const Item item{1, c.name, false, Kind::Note, Tint::Blue};
    EXPECT_EQ(item_matches(ItemQuery{c.needle, true}, item), c.matches)
        << '"' << c.name << "\" holds \"" << c.needle << '"';
    EXPECT_EQ(
        qor_pieces::search_accepts(item_search(ItemQuery{c.needle, true}), item_search_entry(item)),
        c.matches)
        << "searched: \"" << c.name << "\" holds \"" << c.needle << '"';
  }
}

// The list's search index answers as `item_matches` for names and searches made at random of
// ASCII, letters that lower-case to other lengths or by context, and bytes that are not UTF-8,
// done or not, with show-done on and off.
TEST(ItemMatches, TheSearchIndexAnswersAsThePlainTest) {
  // In UTF-8 "ẞ" gets shorter when lower-cased and "İ" longer, "Σ" has another lower-case form at
  // the end of a word, and the byte 0xff occurs in no valid text.
  constexpr std::array<std::string_view, 12> kPieces{"a", "B", "É", "é", "ẞ", "ß",
                                                     "İ", "Σ", "σ", " ", "7", "\xff"};
  // The fixed seed draws the same names and searches on each run with the same standard library,
  // so a failure can be repeated.
  std::mt19937 random(79);
  auto pick = [&](std::size_t n) {
    // The distribution includes both ends, hence n - 1: `pick(12)` gives 0 to 11, and `text(5)`
    // joins none to five pieces.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  auto text = [&](std::size_t longest) {
    std::string out;
    for (std::size_t n = pick(longest + 1); n > 0; --n) out += kPieces[pick(kPieces.size())];
    return out;
  };
  // Matches are counted so that the end can ask for more than a tenth and fewer than nine tenths
  // of the 4000; if nearly all answers were alike, agreement would prove little.
  int matched = 0;
  for (int i = 0; i < 4000; ++i) {
    const Item item{1, text(5), pick(2) == 0, Kind::Note, Tint::Blue};
    // The needle is lower-cased here because both tests expect it so. At most two pieces long, it
    // is often empty or short enough to be found.
    const ItemQuery query{qor::to_lower(text(2)), pick(2) == 0};
    const bool plain = item_matches(query, item);
    matched += plain ? 1 : 0;
    ASSERT_EQ(qor_pieces::search_accepts(item_search(query), item_search_entry(item)), plain)
        << '"' << item.name << "\" done " << item.done << " search \"" << query.needle
        << "\" show_done " << query.show_done;
  }
  // Both answers occur often.
  EXPECT_GT(matched, 400);
  EXPECT_LT(matched, 3600);
}

TEST(SceneKeys, SectionsMapToTheirKeysAndBackExactly) {
  EXPECT_EQ(scene_key(Section::Welcome), "welcome");
  EXPECT_EQ(scene_key(Section::Items), "items");
  EXPECT_EQ(scene_key(Section::Settings), "settings");
  // A value outside the enumeration still gets a key, that of the settings.
  EXPECT_EQ(scene_key(static_cast<Section>(9)), "settings");
  EXPECT_EQ(section_from_key("items"), Section::Items);
  // The way back is exact: another case, a part of a key, or a trailing space or line break gives
  // no section.
  for (std::string_view other : {"Items", "", "item", "settings ", "welcome\n"}) {
    EXPECT_EQ(section_from_key(other), std::nullopt) << other;
  }
  EXPECT_EQ(section_of(section_value(Section::Items)), Section::Items);
}

}  // namespace
}  // namespace qorapp::model::scene_test
