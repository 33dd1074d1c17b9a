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

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/env.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/parse.hpp"
#include "e2e_program.hpp"
#include "qor_app/run.hpp"
#include "qor_app/undo.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_model/model_store.hpp"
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
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace {

using qor_core::NodeId;
using SelectedId = qor_reactive::Signal<std::optional<std::uint64_t>>;

enum class Kind : std::uint64_t { Note = 0, Idea = 1, Todo = 2 };

struct Item {
  std::uint64_t id = 0;
  std::string name;
  Kind kind = Kind::Note;

  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view field, const qor::AnyBox& value) {
    if (field == "name") {
      if (const auto* text = value.get_if<std::string>()) return name = *text, true;
    } else if (field == "kind") {
      if (const auto* chosen = value.get_if<Kind>()) return kind = *chosen, true;
    }
    return false;
  }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.begin_object();
    out.key("id");
    out.unsigned_integer(id);
    out.key("kind");
    out.unsigned_integer(static_cast<std::uint64_t>(kind));
    out.key("name");
    out.string(name);
    out.end_object();
    return qor::Unit{};
  }
  static const std::string& name_of(const Item& item) { return item.name; }
  static std::string& name_in(Item& item) { return item.name; }
  static const Kind& kind_of(const Item& item) { return item.kind; }
  static Kind& kind_in(Item& item) { return item.kind; }
};
using ItemStore = qor_model::ModelStore<Item>;

// The program's own element ids, handed to the run sequence: its catalogue holds these and the
// framework's, nothing of any other application.
constexpr std::string_view kPackage = "qor-e2e-items";
constexpr std::string_view kVersion = "0.5.0";
constexpr qor_core::ElementIdDecl kItemList{"item_list", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kItemTitle{"item_title", kPackage, kVersion, {}, 0, true};
constexpr qor_core::ElementIdDecl kTbAdd{"tb_add", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kFieldName{"field_name", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kFieldKind{"field_kind", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kSearch{"search", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kAddButton{"add_button", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kOpenWindows{"open_windows", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kQuit{"quit", kPackage, kVersion, {}, 0, false};
constexpr std::array<const qor_core::ElementIdDecl*, 9> kDeclarations = {
    &kItemList, &kItemTitle, &kTbAdd,       &kFieldName, &kFieldKind,
    &kSearch,   &kAddButton, &kOpenWindows, &kQuit};

// A field of the selected item: reads give the default and writes do nothing while none is.
template <class F>
struct SelectedField {
  ItemStore store;
  SelectedId selected;
  std::string_view name;
  const F& (*getter)(const Item&);
  F& (*setter)(Item&);

  std::optional<qor_model::FieldHandle<Item, F>> field(std::optional<std::uint64_t> id) const {
    if (!id) return std::nullopt;
    return store.field(*id, name, getter, setter);
  }
  F get() const {
    const auto handle = field(selected.get());
    return handle ? handle->get() : F{};
  }
  F get_untracked() const {
    const auto handle = field(selected.get_untracked());
    return handle ? handle->get_untracked() : F{};
  }
  void set(F value) const {
    if (const auto handle = field(selected.get_untracked())) handle->set(std::move(value));
  }
  void set_text_grouped(std::string text) const requires std::same_as<F, std::string> {
    if (const auto handle = field(selected.get_untracked())) {
      handle->set_text_grouped(std::move(text));
    }
  }
  void set_text(std::string text) const requires std::same_as<F, std::string> {
    if (const auto handle = field(selected.get_untracked())) handle->set_text(std::move(text));
  }
};

std::string shown_name(const std::string& name) { return name.empty() ? "Untitled" : name; }

// A row: the item's name, following the record its cell shows, under the keyed id of its record.
qor_core::AnyPiece item_row(ItemStore store, const qor_pieces::StoreRows::RowSignals& row) {
  const qor_model::RowField<Item, std::string> name =
      store.row_field(row.id, "name", &Item::name_of, &Item::name_in);
  auto key = qor_reactive::Signal<std::string>::create(std::to_string(row.id.get_untracked()));
  qor_reactive::Effect::watch([id = row.id] { return id.get(); },
                              [key](std::uint64_t id) { key.set(std::to_string(id)); });
  return qor_core::box_piece(qor_pieces::Label(qor_pieces::Source<std::string>::reactive([name] {
                               return shown_name(name.get());
                             })).keyed_id(kItemTitle, key));
}

qor_pieces::ToolbarItem add_item(ItemStore store, SelectedId selected) {
  return qor_pieces::ToolbarItem::with_text(qor_core::ElementId{std::string(kTbAdd.id), &kTbAdd},
                                            "Add")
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
  qor_app::install_undo_history(history);
  qor_piece_settings::Preferences().section(qor_piece_settings::general_section({})).install();

  // Like the store, the selection outlives the window's pieces: a field commits its last edit
  // when the window goes.
  const SelectedId selected = qor_reactive::with_owner(
      qor_reactive::root_owner(), [] { return SelectedId::create(std::uint64_t{1}); });
  const SelectedField<std::string> name{store, selected, "name", &Item::name_of, &Item::name_in};
  const SelectedField<Kind> kind{store, selected, "kind", &Item::kind_of, &Item::kind_in};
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
