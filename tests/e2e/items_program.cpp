// A small items program for the end-to-end tests, built from the pieces an application uses: a
// second application beside Loom, with ids of its own (package "qor-e2e-items") named like the
// starter application's. A list of items "item_list" (each row's title a label
// "item_title:<id>", rows moved by drag), the toolbar item "tb_add" that adds an item and selects
// it, and a form for the selected item: its name in "field_name" (one undo step per edit) and its
// kind in the three-option picker "field_kind"; a search field "search" and "add_button", which,
// tapped, adds an item named by the search text and selects it. Settings with the framework's
// general section are installed, so the preferences command opens their window with its language
// picker. The program quits through the application's "quit" action after QOR_TEST_QUIT_MS
// milliseconds.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e_program.hpp"
#include "qor_app/run.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/undo_handler.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/selected_field.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_piece_settings/general_section.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/inputs/picker.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace {

using qor_core::NodeId;
using SelectedId = qor_reactive::Signal<std::optional<std::uint64_t>>;

enum class Kind : std::uint8_t { Note = 0, Idea = 1, Todo = 2 };
// The names a kind is written with, indexed by value.
constexpr std::array<std::string_view, 3> kKindNames{"Note", "Idea", "Todo"};

// The record, described once: the store's writes by name, its field handles and its JSON form,
// {"id":1,"name":"Bread","kind":"Note"}, come from the description.
struct Item {
  std::uint64_t id = 0;
  std::string name;
  Kind kind = Kind::Note;

  std::uint64_t key_part() const { return id; }
  static constexpr auto description() {
    using qor_model::field;
    return qor_model::describe("Item", field("id", &Item::id), field("name", &Item::name),
                               field("kind", &Item::kind, kKindNames));
  }
};
using ItemStore = qor_model::ModelStore<Item>;

// The program's own element ids, handed to the run sequence: its catalogue holds these and the
// framework's, nothing of any other application.
constexpr std::string_view kPackage = "qor-e2e-items";
constexpr std::string_view kVersion = "0.5.0";
constexpr qor_core::ElementIdDecl item_id(std::string_view id, bool keyed = false) {
  return {id, kPackage, kVersion, {}, 0, keyed};
}
constexpr qor_core::ElementIdDecl kItemList = item_id("item_list");
constexpr qor_core::ElementIdDecl kItemTitle = item_id("item_title", true);
constexpr qor_core::ElementIdDecl kTbAdd = item_id("tb_add");
constexpr qor_core::ElementIdDecl kFieldName = item_id("field_name");
constexpr qor_core::ElementIdDecl kFieldKind = item_id("field_kind");
constexpr qor_core::ElementIdDecl kSearch = item_id("search");
constexpr qor_core::ElementIdDecl kAddButton = item_id("add_button");
constexpr qor_core::ElementIdDecl kOpenWindows = item_id("open_windows");
constexpr qor_core::ElementIdDecl kQuit = item_id("quit");
constexpr std::array<const qor_core::ElementIdDecl*, 9> kDeclarations = {
    &kItemList, &kItemTitle, &kTbAdd,       &kFieldName, &kFieldKind,
    &kSearch,   &kAddButton, &kOpenWindows, &kQuit};

std::string shown_name(const std::string& name) { return name.empty() ? "Untitled" : name; }

// A row: the item's name, following the record its cell shows, under the keyed id of its record.
qor_core::AnyPiece item_row(ItemStore store, const qor_pieces::StoreRows::RowSignals& row) {
  const auto name = store.row_field<&Item::name>(row.id);
  auto key = qor_reactive::Signal<std::string>::create(std::to_string(row.id.get_untracked()));
  qor_reactive::Effect::watch([id = row.id] { return id.get(); },
                              [key](std::uint64_t id) { key.set(std::to_string(id)); });
  return qor_core::box_piece(qor_pieces::Label(qor_pieces::Source<std::string>::reactive([name] {
                               return shown_name(name.get());
                             })).keyed_id(kItemTitle, key));
}

qor_pieces::ToolbarItem add_item(ItemStore store, SelectedId selected) {
  return qor_pieces::ToolbarItem::with_text(kTbAdd, "Add")
      .symbol(qor_core::Symbol::Add)
      .action(qor::share_fn<void()>([store, selected] {
        const std::uint64_t id = store.next_id();
        store.push(Item{id, "", Kind::Note});
        selected.set(id);
      }));
}

// A search field and a tappable "Add" that adds an item named by the search text, for autodrive's
// taps (a native button would take presses, not taps).
qor_core::AnyPiece search_and_add(ItemStore store, SelectedId selected) {
  const auto search = qor_reactive::Signal<std::string>::create("");
  return qor_core::box_piece(qor_pieces::HStack(
      std::make_tuple(qor_pieces::TextField(search).id(kSearch),
                      qor_pieces::Label("Add")
                          .on_tap([store, selected, search] {
                            const std::uint64_t id = store.next_id();
                            store.push(Item{id, search.get_untracked(), Kind::Note});
                            selected.set(id);
                          })
                          .id(kAddButton)),
      qor_pieces::HStackFlow::line(), 8.0, qor_pieces::CrossAlignment::Center));
}

// For the tests: how many windows are open, and a button that quits the way the tray's Quit does.
qor_core::AnyPiece program_controls() {
  return qor_core::box_piece(qor_pieces::HStack(
      std::make_tuple(qor_pieces::Label(qor_pieces::Source<std::string>::reactive([] {
                        qor_core::windows_changed_signal().get();
                        return std::to_string(qor_core::window_ids().size());
                      })).id(kOpenWindows),
                      qor_pieces::Button("Quit")
                          .on_press(qor::share_fn<void()>([] { qor_core::quit_app(); }))
                          .id(kQuit)),
      qor_pieces::HStackFlow::line(), 8.0, qor_pieces::CrossAlignment::Center));
}

void build(NodeId root) {
  const ItemStore store = ItemStore::create();
  store.push(Item{1, "Bread", Kind::Note});
  store.push(Item{2, "Eggs", Kind::Todo});
  // The core keeps the history from here on.
  const std::shared_ptr<qor_model::UndoHistory> history = qor_model::UndoHistory::create(100);
  store.register_with_history(*history);
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  qor_piece_settings::Preferences().section(qor_piece_settings::general_section({})).install();

  // Like the store, the selection outlives the window's pieces: a field commits its last edit
  // when the window goes.
  const SelectedId selected = qor_reactive::with_owner(
      qor_reactive::root_owner(), [] { return SelectedId::create(std::uint64_t{1}); });
  // The form edits the selected item; with none selected, the id of no item (0): its fields
  // read empty and take no writes.
  const qor_reactive::Signal<std::uint64_t> shown =
      qor_reactive::with_owner(qor_reactive::root_owner(), [selected] {
        auto id = qor_reactive::Signal<std::uint64_t>::create(0);
        qor_reactive::Effect::create([selected, id] { id.set(selected.get().value_or(0)); });
        return id;
      });
  const auto name = qor_model::selected_field<&Item::name>(store, shown);
  const auto kind = qor_model::selected_field<&Item::kind>(store, shown);
  std::vector<qor_pieces::PickerOption<Kind>> kinds = {
      {Kind::Note, "Note"}, {Kind::Idea, "Idea"}, {Kind::Todo, "Todo"}};

  qor_pieces::VStack(
      std::make_tuple(
          qor_pieces::List<qor_pieces::StoreRows>::of(
              qor_pieces::StoreRows::all(store),
              [store](const qor_pieces::StoreRows::RowSignals& row) {
                return item_row(store, row);
              })
              .selection(selected)
              .reorder(qor_pieces::ReorderConfig{
                  qor::share_fn<void(std::uint64_t, std::uint64_t)>(
                      [store](std::uint64_t from, std::uint64_t to) { store.move_to(from, to); }),
                  std::nullopt, true})
              .id(kItemList)
              .fill(true, true),
          qor_pieces::TextField(name).id(kFieldName),
          qor_pieces::Picker<Kind>(std::move(kinds), kind).id(kFieldKind),
          search_and_add(store, selected), program_controls()),
      8.0, qor_pieces::CrossAlignment::Start)
      .fill(true, true)
      .toolbar(add_item(store, selected))
      .build(root);
}

}  // namespace

int main(int argc, char** argv) {
  return qor_e2e::run_program(
      {"Items", 800, 600}, kDeclarations, [](NodeId root) { build(root); }, argc, argv);
}
