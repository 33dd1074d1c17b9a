// The Welcome, Items and item pages, composed of framework pieces bound to the Scene.
#include "pages/pages.hpp"

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "element_ids.hpp"
#include "model/typed_name.hpp"
#include "qor_core/ambient_value.hpp"
#include "qor_core/font.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_model/selected_field.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_pieces/forms/form_layouts.hpp"
#include "qor_pieces/forms/form_row.hpp"
#include "qor_pieces/image/image.hpp"
#include "qor_pieces/inputs/picker.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_pieces/inputs/toggle.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_pieces/structure/list_item.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qorapp::pages {
namespace {

using model::Scene;
using qor_pieces::Source;

Source<std::string> text(std::string_view key) {
  return qor_pieces::localized_source(qor_localization_ui::text_key(key));
}

qor_pieces::Label styled(Source<std::string> content, qor_core::TextStyleKind style) {
  return qor_pieces::Label(std::move(content)).font(qor_core::Font::preset(style));
}

std::string_view kind_key(model::Kind kind) {
  switch (kind) {
    case model::Kind::Idea:
      return "kind_idea";
    case model::Kind::Todo:
      return "kind_todo";
    default:
      return "kind_note";
  }
}

// Keeps the order of `options`, which is the order the picker receives. Each label is turned into
// a text source instead of a string fixed here.
template <class V>
qor_pieces::PickerOptions<V> picker_options(const model::Options<V>& options) {
  std::vector<qor_pieces::PickerOption<V>> out;
  for (const auto& [value, label] : options) {
    out.push_back({value, qor_pieces::localized_source(label)});
  }
  return out;
}

// The search text is read inside the source, so the label changes its wording in place: an empty
// search gives "items_empty", and any typed text, such as "x", gives "search_empty".
qor_core::AnyPiece items_placeholder(const Scene& scene) {
  return styled(Source<std::string>::reactive([scene] {
                  return qor_localization::tr(scene.search.get().empty() ? "items_empty"
                                                                         : "search_empty");
                }),
                qor_core::TextStyleKind::Body)
      .padding(16.0)
      .id(ids::items_empty())
      .into_any();
}

qor_core::AnyPiece detail_placeholder() {
  return styled(text("item_none"), qor_core::TextStyleKind::Body).padding(24.0).into_any();
}

// The list speaks in row positions, the Scene in item ids. Delete and the row actions translate a
// position through `rows`, so they hit the right item in a filtered list too. Reordering passes
// positions straight to the store and so depends on its guard.
qor_core::AnyPiece item_list(const Scene& scene, std::shared_ptr<qor_pieces::StoreRows> rows) {
  using qor_pieces::StoreRows;
  qor_pieces::ReorderConfig reorder;
  reorder.handler = qor::share_fn<void(std::uint64_t, std::uint64_t)>(
      [scene](std::uint64_t from, std::uint64_t to) {
        scene.store.move_to(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
      });
  // The two positions are ignored: a move is allowed or denied by the state of the filter alone,
  // the same for each pair of rows.
  reorder.guard = qor::share_fn<qor_pieces::ReorderVerdict(std::uint64_t, std::uint64_t)>(
      [scene](std::uint64_t, std::uint64_t) {
        return reorder_allowed(scene) ? qor_pieces::ReorderVerdict::allow()
                                      : qor_pieces::ReorderVerdict::deny();
      });
  qor_pieces::DeleteConfig remove;
  remove.label = text("cmd_delete");
  remove.handler = qor::share_fn<void(std::uint64_t)>([scene, rows](std::uint64_t position) {
    // A position that no longer has a row yields no id, and the delete does nothing.
    if (auto id = row_item_id(*rows, position)) scene.delete_item(*id);
  });
  return qor_pieces::List<StoreRows>::of(
             rows, [scene](const StoreRows::RowSignals& row) { return item_list_row(scene, row); })
      .selection(scene.selected)
      .reorder(std::move(reorder))
      .delete_rows(std::move(remove))
      .row_actions([scene, rows](std::uint64_t position) {
        std::vector<qor_pieces::RowAction> actions;
        const std::optional<std::uint64_t> id = row_item_id(*rows, position);
        if (!id) return actions;
        // Read untracked when the actions are asked for, so the label tells the state of that
        // moment and asking subscribes to nothing. The action itself captures the id, not the
        // position: rows that shift before it is chosen do not redirect it to a neighbour.
        const bool done = scene.done(*id).get_untracked();
        actions.push_back({text(done ? "cmd_mark_not_done" : "cmd_mark_done"),
                           qor::share_fn<void()>([scene, id = *id] { scene.toggle_done(id); })});
        return actions;
      })
      .fill(true, true)
      .id(ids::item_list())
      .into_any();
}

}  // namespace

// Scales 0 to 255 channels to the 0 to 1 range, fully opaque. Green's 48, 179, 85 become about
// 0.188, 0.702 and 0.333; the divisor is a double, since an integer division would turn these
// channels into 0. A tint without a case of its own gets the blue of the default branch.
qor_core::Rgba tint_color(model::Tint tint) {
  auto rgb = [](int red, int green, int blue) {
    return qor_core::Rgba{red / 255.0, green / 255.0, blue / 255.0, 1.0};
  };
  switch (tint) {
    case model::Tint::Green:
      return rgb(48, 179, 85);
    case model::Tint::Orange:
      return rgb(242, 145, 10);
    case model::Tint::Purple:
      return rgb(165, 80, 214);
    default:
      return rgb(52, 120, 246);
  }
}

// The query runs inside the closure, so a change of the search text or of the show-done switch
// refilters the same rows object instead of needing a new one. The query and `item_search_entry`
// have to agree on how names are lower-cased and done items marked, or the index would miss
// matches.
std::shared_ptr<qor_pieces::StoreRows> item_rows(const Scene& scene) {
  auto rows = qor_pieces::StoreRows::searching(
      scene.store, [scene] { return model::item_search(model::item_query(scene)); },
      &model::item_search_entry);
  // The item being typed keeps its row until its edit ends.
  rows->hold(qor::share_fn<std::optional<std::uint64_t>()>([typing = scene.typing] {
    // Two optionals are nested here: the outer one is empty when the signal cannot be read, the
    // inner one when no item is being typed. Both come out as no held row.
    return typing.try_with([](const std::optional<std::uint64_t>& id) { return id; })
        .value_or(std::nullopt);
  }));
  return rows;
}

std::optional<std::uint64_t> row_item_id(const qor_pieces::StoreRows& rows,
                                         std::uint64_t position) {
  // The rows as the store holds them: a local delete has already left the list's own copy.
  return rows.shown_id_at(static_cast<std::size_t>(position));
}

// A move uses list positions as store positions, which agree only while nothing is filtered out.
// With a store of A (done), B, C and done items hidden, C is row 1 but store position 2, so moving
// row 1 would move B. Hence the search must be empty and show-done on. Untracked, so a caller that
// tracks does not start to follow these signals.
bool reorder_allowed(const Scene& scene) {
  return qor_reactive::untracked(
      [&] { return scene.search.get().empty() && model::show_done_pref().get(); });
}

// The toggle's label is chosen once, from the done flag at the time the entries are made, so the
// menu has to be made anew for each opening, as the row's callback does. Both actions keep the id
// and a copy of the Scene, and do not depend on the row staying where it was.
std::vector<qor_pieces::MenuEntry> item_context_menu(const Scene& scene, std::uint64_t id) {
  const bool done = scene.done(id).get_untracked();
  std::vector<qor_pieces::MenuEntry> entries;
  entries.push_back(qor_pieces::MenuEntry::item(text(done ? "cmd_mark_not_done" : "cmd_mark_done"))
                        .action([scene, id] { scene.toggle_done(id); }));
  entries.push_back(qor_pieces::MenuEntry::item(text("cmd_delete")).action([scene, id] {
    scene.delete_item(id);
  }));
  return entries;
}

qor_pieces::ToolbarItem add_toolbar_item(const Scene& scene) {
  qor_pieces::ToolbarItem item =
      qor_pieces::ToolbarItem::localized(ids::tb_add(), qor_localization_ui::text_key("cmd_add"))
          .tooltip(qor_localization_ui::text_key("cmd_add"))
          .symbol(qor_core::Symbol::Add)
          .action(add_item_handler(scene));
  item.placement = qor_core::ToolbarPlacement::End;
  return item;
}

qor_pieces::ToolbarItem delete_toolbar_item(const Scene& scene) {
  qor_pieces::ToolbarItem item = qor_pieces::ToolbarItem::localized(
                                     ids::tb_delete(), qor_localization_ui::text_key("cmd_delete"))
                                     .tooltip(qor_localization_ui::text_key("cmd_delete"))
                                     .symbol(qor_core::Symbol::Delete)
                                     .action(delete_selected_handler(scene));
  item.enabled = has_selection(scene);
  return item;
}

// Takes no Scene and reads no signal of it: the page is built from fixed keys and ids. The width
// limit of 440 on the body makes long text wrap in a wide window while the column stays centred.
qor_core::AnyPiece welcome_page() {
  using qor_core::TextStyleKind;
  // Scrolls in a window too short for the mark and the wrapped text.
  return qor_pieces::Scroll(
             qor_pieces::VStack(
                 std::tuple(
                     qor_pieces::Image(qor_core::ImageSource{qor_core::ImageName{"app_mark"}})
                         .frame({132.0, 132.0})
                         .corner_radius(30.0)
                         .id(ids::welcome_mark()),
                     styled(text("welcome_title"), TextStyleKind::Display).id(ids::welcome_title()),
                     styled(text("welcome_body"), TextStyleKind::Body)
                         .markdown()
                         .max_width(440.0)
                         .id(ids::welcome_body())),
                 16.0, qor_pieces::CrossAlignment::Center)
                 .fill(true, true)
                 .padding(qor_pieces::Spacing::XLarge))
      .fill(true, true)
      .into_any();
}

// Needs a Scene provided as an ambient value by whoever builds the page. The page's search field
// writes `scene.search`; the query behind `rows` reads it, the shown count follows, and `Show`
// picks the list or the placeholder.
qor_core::AnyPiece items_page() {
  const Scene scene = qor_core::ambient<Scene>();
  qor_pieces::PageOptions chrome =
      qor_pieces::PageOptions{}
          .search_prompt(qor_localization_ui::text_key("search_items"))
          .search(qor_reactive::Binding<std::string>::from_signal(scene.search));
  // One set of rows for the list and its placeholder, kept across the switches between them.
  std::shared_ptr<qor_pieces::StoreRows> rows = item_rows(scene);
  // Counts the rows shown, not the items stored: ten items and a search that finds none give the
  // placeholder, and clearing the search brings the list back over the same rows.
  return qor_pieces::Show::of([rows] { return rows->shown_count() != 0; },
                              [scene, rows] { return item_list(scene, rows); },
                              [scene] { return items_placeholder(scene); })
      .fill(true, true)
      .page(std::move(chrome))
      .toolbar(add_toolbar_item(scene))
      .into_any();
}

qor_core::AnyPiece item_detail_page() {
  const Scene scene = qor_core::ambient<Scene>();
  // One form for every selection: a new selection rebinds its fields, and a selection cleared
  // only hides the form, so selecting again (as a new item does) builds nothing.
  const qor_reactive::Signal<std::uint64_t> id = shown_item(scene);
  // Tests only whether something is selected, so going from one item to another keeps the
  // condition true and leaves the form in place; the change reaches the fields through `id`. The
  // toolbar sits outside the switch and is there with the placeholder too.
  return qor_pieces::Show::of([scene] { return scene.selected.get().has_value(); },
                              [scene, id] { return item_form(scene, id); },
                              [] { return detail_placeholder(); })
      .keep_hidden_branch()
      .fill(true, true)
      .toolbar(delete_toolbar_item(scene))
      .into_any();
}

// Turns the optional selection into a plain id that the form's fields can bind to. It starts at 0
// when nothing is selected, a filler while the placeholder is up. Selecting 7, clearing, then
// selecting 9 gives 7, 7, 9: the clearing run of the effect writes nothing.
qor_reactive::Signal<std::uint64_t> shown_item(const Scene& scene) {
  auto id = qor_reactive::Signal<std::uint64_t>::create(scene.selected.get_untracked().value_or(0));
  // No selection takes the form away; until then it keeps the last item.
  qor_reactive::Effect::create([scene, id] {
    if (const std::optional<std::uint64_t> selected = scene.selected.get()) id.set(*selected);
  });
  return id;
}

// The fields take the `id` signal, not its value, so one form serves whichever item the signal
// names. The Name goes through `TypedName`, which holds the item's row before each keystroke is
// written; a plain field could let the search drop the row, and with it the selection, in the
// middle of a word. The rows share `column` so that their labels can line up.
qor_core::AnyPiece item_form(const Scene& scene, qor_reactive::Signal<std::uint64_t> id) {
  using qor_model::selected_field;
  const qor_pieces::FormLabelCell column = qor_pieces::make_form_label_cell(0.0);
  return qor_pieces::VStack(
             std::tuple(qor_pieces::FormRow(
                            column, text("field_name"),
                            qor_pieces::TextField(model::TypedName(scene, id))
                                .placeholder(qor_localization_ui::text_key("field_name_hint"))
                                .id(ids::field_name())),
                        qor_pieces::FormRow(
                            column, text("field_done"),
                            qor_pieces::Toggle(selected_field<&model::Item::done>(scene.store, id))
                                .id(ids::field_done())),
                        qor_pieces::FormRow(column, text("field_kind"),
                                            qor_pieces::Picker<model::Kind>(
                                                picker_options(model::kind_options()),
                                                selected_field<&model::Item::kind>(scene.store, id))
                                                .id(ids::field_kind())),
                        qor_pieces::FormRow(column, text("field_tint"),
                                            qor_pieces::Picker<model::Tint>(
                                                picker_options(model::tint_options()),
                                                selected_field<&model::Item::tint>(scene.store, id))
                                                .id(ids::field_tint()))),
             12.0, qor_pieces::CrossAlignment::Start)
      .padding(qor_pieces::Spacing::Large)
      .into_any();
}

// Fields are bound to the row's id signal, so a row handed another item shows that item without
// being rebuilt. Each source reads a single field: a new tint touches the colour and leaves the
// title, subtitle and check mark alone.
qor_core::AnyPiece item_list_row(const Scene& scene, const qor_pieces::StoreRows::RowSignals& row) {
  const auto name = scene.store.row_field<&model::Item::name>(row.id);
  const auto done = scene.store.row_field<&model::Item::done>(row.id);
  const auto kind = scene.store.row_field<&model::Item::kind>(row.id);
  const auto tint = scene.store.row_field<&model::Item::tint>(row.id);
  const qor_reactive::Signal<std::uint64_t> id = row.id;
  return qor_pieces::ListItem(
             Source<std::string>::reactive([name] { return model::item_title(name.get()); }))
      .subtitle(Source<std::string>::reactive(
          [kind] { return qor_localization::tr(kind_key(kind.get())); }))
      .tint(Source<qor_core::Rgba>::reactive([tint] { return tint_color(tint.get()); }))
      .check_mark(Source<bool>::reactive([done] { return done.get(); }))
      .context_menu(qor::share_fn<std::vector<qor_pieces::MenuEntry>(double, double)>(
          [scene, id](double, double) { return item_context_menu(scene, id.get_untracked()); }))
      .into_any();
}

}  // namespace qorapp::pages
