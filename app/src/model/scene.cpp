// The Scene: loading the items, the model operations the commands and pages call, and the texts
// derived from the items.
#include "model/scene.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "qor/hash.hpp"
#include "qor/log.hpp"
#include "qor/text.hpp"
#include "qor_app/saved_list_load.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"

namespace qorapp::model {
namespace {

constexpr std::string_view kModelTarget = "qorapp::model";
constexpr std::array<std::string_view, 3> kSectionKeys{"welcome", "items", "settings"};

// The selection names only an item the list shows: the list cannot highlight a row it does not
// show, and its selection and the Scene's are one. An item undone, deleted elsewhere, or hidden
// by the search or the show-done switch leaves the selection, so the form and the delete command
// never act on an item the user cannot see, and a later item reusing its id is not selected by
// chance.
void keep_selection_shown(const Scene& scene) {
  qor_reactive::Effect::create([scene] {
    const std::optional<std::uint64_t> id = scene.selected.get();
    if (!id) return;
    // Shown means present and matching the query; only the selected item is read, so a change
    // costs the same at any item count.
    const ItemQuery query = item_query(scene);
    const std::optional<std::uint64_t> typing = scene.typing.get();
    scene.store.track();
    bool shown = false;
    scene.store.read(*id, [&](const Item& item) { shown = item_listed(query, typing, item); });
    if (shown) return;
    qor::log(qor::Level::Debug, kModelTarget, "Item {} left the selection: not shown", *id);
    scene.selected.set(std::nullopt);
  });
}

// The item being typed keeps its row, its selection and its menu until one of the moments it may
// leave without anything running on it: the search text or the show-done switch changes, another
// item is selected, or it leaves the store. Its edit ending (Enter, the focus moving to the next
// control, to a menu or to another window, a command closing it) keeps it, as does a selection
// cleared by a navigation: the row stays a place for the focus to go back to.
void release_hold_when_left(const Scene& scene) {
  auto last_query = std::make_shared<std::optional<std::pair<std::string, bool>>>();
  qor_reactive::Effect::create([scene, last_query] {
    std::pair<std::string, bool> query{scene.search.get(), show_done_pref().get()};
    const bool query_changed = last_query->has_value() && **last_query != query;
    *last_query = std::move(query);
    const std::optional<std::uint64_t> held = scene.typing.get();
    if (!held) return;
    const std::optional<std::uint64_t> selected = scene.selected.get();
    (void)scene.store.list_revision();
    const bool gone = !scene.store.contains(*held);
    if (!query_changed && !gone && (!selected || *selected == *held)) return;
    qor::log(qor::Level::Debug, kModelTarget, "Item {} leaves its held row", *held);
    scene.typing.set(std::nullopt);
  });
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `name` lower-cased holds `needle` (lower-cased already). A search keystroke tests every
// item: a name of plain ASCII, which lower-cases letter by letter, is compared in place rather
// than through a lower-cased copy.
bool holds_lowered(std::string_view name, std::string_view needle) {
  if (!is_ascii(name)) return qor::to_lower(name).find(needle) != std::string::npos;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::search(name.begin(), name.end(), needle.begin(), needle.end(),
                     [&](char in_name, char in_needle) { return lower(in_name) == in_needle; }) !=
         name.end();
}

// The mark of a done item in the search index.
constexpr std::uint32_t kDoneMark = 1;

}  // namespace

std::string_view scene_key(Section section) {
  switch (section) {
    case Section::Welcome:
      return kSectionKeys[0];
    case Section::Items:
      return kSectionKeys[1];
    default:
      return kSectionKeys[2];
  }
}

std::optional<Section> section_from_key(std::string_view key) {
  for (std::size_t i = 0; i < kSectionKeys.size(); ++i) {
    if (kSectionKeys[i] == key) return static_cast<Section>(i);
  }
  return std::nullopt;
}

qor_pieces::SectionValue section_value(Section section) {
  return qor_pieces::SectionValue::of(section, &scene_key);
}

std::optional<Section> section_of(const qor_pieces::SectionValue& value) {
  if (const Section* section = value.get_if<Section>()) return *section;
  return section_from_key(value.key());
}

qor_pieces::SectionKeyParser section_key_parser() {
  return qor_pieces::section_parser<Section>(&section_from_key, &scene_key);
}

Options<Kind> kind_options() {
  return {{Kind::Note, qor_localization_ui::text_key("kind_note")},
          {Kind::Idea, qor_localization_ui::text_key("kind_idea")},
          {Kind::Todo, qor_localization_ui::text_key("kind_todo")}};
}

Options<Tint> tint_options() {
  return {{Tint::Blue, qor_localization_ui::text_key("tint_blue")},
          {Tint::Green, qor_localization_ui::text_key("tint_green")},
          {Tint::Orange, qor_localization_ui::text_key("tint_orange")},
          {Tint::Purple, qor_localization_ui::text_key("tint_purple")}};
}

qor_reactive::Signal<bool> show_done_pref() {
  return qor_part_preferences::typed_pref_bool(kShowDonePref);
}

Scene Scene::load() {
  auto store = qor_model::ModelStore<Item>::create();
  Scene scene{
      store,
      qor_reactive::Signal<qor_pieces::SectionValue>::create(section_value(Section::Welcome)),
      qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt),
      qor_reactive::Signal<std::string>::create(std::string()),
      qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt),
      std::make_shared<SceneLoad>()};
  keep_selection_shown(scene);
  release_hold_when_left(scene);
  // Read off the main thread: a store that does not answer, or a long list, leaves the window up.
  // Another window may save the items too: its list and this one are merged by item id.
  qor_app::load_saved_list(
      std::string(kItemsKey), store, qor_app::saved_list_codec(&Item::id),
      [scene](qor_app::SavedListFound found) {
        if (found == qor_app::SavedListFound::Nothing) scene.store.push(Item{});  // a first start
        scene.finish_loading();
      });
  return scene;
}

bool Scene::loading() const { return load_state->loading; }

void Scene::when_loaded(qor::UniqueFunction<void()> then) const {
  if (!load_state->loading) {
    then();
    return;
  }
  load_state->waiting.push_back(std::move(then));
}

void Scene::finish_loading() const {
  load_state->loading = false;
  std::vector<qor::UniqueFunction<void()>> waiting = std::move(load_state->waiting);
  for (auto& then : waiting) then();
  // Adds asked for while the list was read come after its items, each as the user asked for it,
  // once the save effect follows the store (it is made after this).
  const std::size_t adds = std::exchange(load_state->queued_adds, 0);
  if (adds == 0) return;
  qor_reactive::post_main_task([scene = *this, adds] {
    for (std::size_t i = 0; i < adds; ++i) scene.create_item();
  });
}

void Scene::create_item() const {
  if (load_state && load_state->loading) {
    // The new item's id comes after the ones being read: it is made once they are in.
    ++load_state->queued_adds;
    qor::log(qor::Level::Info, kModelTarget, "An item will be created once the items are read");
    return;
  }
  const std::uint64_t id = store.next_id();
  const Options<Kind> kinds = kind_options();
  const Options<Tint> tints = tint_options();
  const std::uint64_t h1 = qor::random_u64();
  const std::uint64_t h2 = qor::random_u64();
  store.push(Item{id, std::string(), false, kinds[h1 % kinds.size()].first, tints[h2 & 3].first});
  qor::log(qor::Level::Info, kModelTarget, "Created item {}", id);
  search.set(std::string());
  open(Section::Items);
  selected.set(id);
}

void Scene::delete_item(std::uint64_t id) const {
  // Cleared before the record goes: the form never shows, nor takes typing for, another item
  // the user did not pick. The list keeps the keyboard focus on the row in the deleted one's place.
  if (selected.get_untracked() == id) selected.set(std::nullopt);
  if (store.remove(id)) qor::log(qor::Level::Info, kModelTarget, "Deleted item {}", id);
}

void Scene::toggle_done(std::uint64_t id) const {
  const auto field = done(id);
  field.set(!field.get_untracked());
}

std::vector<std::uint64_t> Scene::visible_items() const {
  const ItemQuery query = item_query(*this);
  std::vector<std::uint64_t> kept = store.keys();
  if (query.needle.empty() && query.show_done) return kept;
  const std::optional<std::uint64_t> typed = typing.get();
  // The filter reads every record: one subscription to the whole store costs far less than one
  // per field read.
  store.track();
  std::erase_if(kept, [&](std::uint64_t id) {
    bool shown = false;
    store.read(id, [&](const Item& item) { shown = item_listed(query, typed, item); });
    return !shown;
  });
  return kept;
}

ItemQuery item_query(const Scene& scene) {
  return {qor::to_lower(scene.search.get()), show_done_pref().get()};
}

bool item_matches(const ItemQuery& query, const Item& item) {
  if (!query.show_done && item.done) return false;
  return query.needle.empty() || holds_lowered(item.name, query.needle);
}

bool item_listed(const ItemQuery& query, std::optional<std::uint64_t> typing, const Item& item) {
  return typing == item.id || item_matches(query, item);
}

qor_pieces::SearchEntry item_search_entry(const Item& item) {
  // Lower-cased as `holds_lowered` compares: plain ASCII letter by letter, anything else whole.
  return {is_ascii(item.name) ? qor::ascii_lower(item.name) : qor::to_lower(item.name),
          item.done ? kDoneMark : 0};
}

qor_pieces::SearchQuery item_search(const ItemQuery& query) {
  return {query.needle, query.show_done ? 0 : kDoneMark};
}

Section Scene::open_section() const {
  return section_of(section.get_untracked()).value_or(Section::Welcome);
}

void Scene::open(Section target) const { section.set(section_value(target)); }

qor_model::FieldHandle<Item, std::string> Scene::name(std::uint64_t id) const {
  return store.field<&Item::name>(id);
}
qor_model::FieldHandle<Item, bool> Scene::done(std::uint64_t id) const {
  return store.field<&Item::done>(id);
}
qor_model::FieldHandle<Item, Kind> Scene::kind(std::uint64_t id) const {
  return store.field<&Item::kind>(id);
}
qor_model::FieldHandle<Item, Tint> Scene::tint(std::uint64_t id) const {
  return store.field<&Item::tint>(id);
}

std::shared_ptr<qor_pieces::StoreRows> open_items(const Scene& scene) {
  return qor_pieces::StoreRows::matching(
      scene.store, [] { return true; }, [](bool, const Item& item) { return !item.done; });
}

std::string open_item_badge(const qor_pieces::StoreRows& open) {
  const std::size_t count = open.shown_count();
  return count == 0 ? std::string() : std::to_string(count);
}

std::string detail_title(const Scene& scene) {
  if (std::optional<std::uint64_t> id = scene.selected.get()) {
    return item_title(scene.name(*id).get());
  }
  return qor_localization::tr("nav_items");
}

std::string item_title(std::string_view name) {
  if (name.empty()) return qor_localization::tr("item_untitled");
  return std::string(name);
}

}  // namespace qorapp::model
