#pragma once
// The application's model: the item store and the three signals the pages and commands share
// (the open sidebar section, the selected item, the search text), loaded from and saved to the
// preference store. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/item.hpp"
#include "qor/function.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_model/model_store.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_pieces/structure/search_index.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qorapp::model {

enum class Section : std::uint8_t { Welcome = 0, Items = 1, Settings = 2 };

// "welcome", "items", and "settings" for every other value.
std::string_view scene_key(Section section);
// Exactly "welcome", "items" or "settings"; none for any other text.
std::optional<Section> section_from_key(std::string_view key);
// The navigation's value of a section, and the section a navigation value carries.
qor_pieces::SectionValue section_value(Section section);
std::optional<Section> section_of(const qor_pieces::SectionValue& value);
// Turns restored or routed keys back into sections.
qor_pieces::SectionKeyParser section_key_parser();

// The preference key of the items, and the show-done switch (on by default, no environment
// override).
inline constexpr std::string_view kItemsKey = "app.items";
inline constexpr qor_part_preferences::TypedPref<bool> kShowDonePref{"app.show_done",
                                                                     [] { return true; }, ""};

template <class V>
using Options = std::vector<std::pair<V, qor_localization_ui::LocalizedText>>;
Options<Kind> kind_options();
Options<Tint> tint_options();

// How far the loading of a Scene's items is.
struct SceneLoad {
  bool loading = true;
  std::vector<qor::UniqueFunction<void()>> waiting;  // when_loaded's, in order
  std::size_t queued_adds = 0;                       // create_item calls made while loading
};

struct Scene {
  qor_model::ModelStore<Item> store;
  qor_reactive::Signal<qor_pieces::SectionValue> section;
  qor_reactive::Signal<std::optional<std::uint64_t>> selected;
  qor_reactive::Signal<std::string> search;
  // The item whose name is being typed in the form (`TypedName`), held from the first keystroke
  // until the search text or the show-done switch changes, another item is selected, or the item
  // leaves the store; the end of the edit does not let it go. Held, it stays in the Items list,
  // and selected, whatever the search says: a name the search stops finding keeps a whole row
  // (selectable, deletable, with its menu, a place for the focus to go back to), its form and the
  // focus, and leaves the list only at one of those moments, never in the middle of a delete, a
  // menu, a navigation or a focus move.
  qor_reactive::Signal<std::optional<std::uint64_t>> typing;
  // Shared by the Scene's copies.
  std::shared_ptr<SceneLoad> load_state;

  // Creates the signals under the current owner and fills a new store from "app.items" (the
  // default item when the key is absent), then creates the save effect. The items are read off
  // the main thread (`qor_app::load_saved_list`): when the store does not answer within its
  // bound (a network home that hung), the Scene is returned empty and loading, and the items come
  // in on a later turn. Writes nothing itself, except that an unreadable stored text is first
  // copied aside (`qor_app::keep_unreadable_list`), so the next save cannot lose it. The
  // selection then only ever names an item the list shows: one that is removed (undo, delete) or
  // hidden (search, show-done) leaves it.
  static Scene load();
  // Whether the items are still being read. While they are, the list is empty, so no item can be
  // changed; an add is made once they are in.
  bool loading() const;
  // Runs `then` once the items are in (at once when they are), before the adds asked for
  // meanwhile: what must not see the load itself as a change (the undo history).
  void when_loaded(qor::UniqueFunction<void()> then) const;

  // Appends a new item with a random kind and tint, then clears the search, opens Items and
  // selects it. While loading, the add is made once the items are in.
  void create_item() const;
  // Removes the item; when it was selected, the selection is cleared first.
  void delete_item(std::uint64_t id) const;
  void toggle_done(std::uint64_t id) const;
  // The ids the Items list shows, in store order (tracked). Every record is read: the list
  // itself follows the same query through `item_search` over its index of `item_search_entry`.
  std::vector<std::uint64_t> visible_items() const;

  // The open section (untracked) and a switch to another.
  Section open_section() const;
  void open(Section section) const;

  qor_model::FieldHandle<Item, std::string> name(std::uint64_t id) const;
  qor_model::FieldHandle<Item, bool> done(std::uint64_t id) const;
  qor_model::FieldHandle<Item, Kind> kind(std::uint64_t id) const;
  qor_model::FieldHandle<Item, Tint> tint(std::uint64_t id) const;

 private:
  void finish_loading() const;
};

// The show-done switch's signal.
qor_reactive::Signal<bool> show_done_pref();

// What the Items list filters by: the search text lower-cased, and the show-done switch.
struct ItemQuery {
  std::string needle;
  bool show_done = true;
  friend bool operator==(const ItemQuery&, const ItemQuery&) = default;
};
// The query now (tracked: the search text and the show-done switch).
ItemQuery item_query(const Scene& scene);
// Whether the list shows `item`: done only while show-done is on, and a name that holds the
// needle once both are lower-cased.
bool item_matches(const ItemQuery& query, const Item& item);
// Whether the Items list shows `item`: the item being typed (`typing`), or one `item_matches`.
bool item_listed(const ItemQuery& query, std::optional<std::uint64_t> typing, const Item& item);
// The same test as the Items list's search index runs it: the item's name lower-cased and its
// done flag as a mark, and the query's needle with the marks it hides.
qor_pieces::SearchEntry item_search_entry(const Item& item);
qor_pieces::SearchQuery item_search(const ItemQuery& query);

// The items not done. Kept up to date edit by edit, so a change costs the same whatever the
// number of items.
std::shared_ptr<qor_pieces::StoreRows> open_items(const Scene& scene);
// The Items badge: the number of `open` items, empty when there is none (tracked: every change
// of the store).
std::string open_item_badge(const qor_pieces::StoreRows& open);
// The detail page's title: the selected item's title, else the text of "nav_items" (tracked).
std::string detail_title(const Scene& scene);
// The name, or the text of "item_untitled" when it is empty.
std::string item_title(std::string_view name);

}  // namespace qorapp::model
