// Qor Loom's real main window on the GTK backend holding 1,000, 10,000 and 100,000 items, beside
// a window written by hand in libadwaita doing the same work: a sidebar with Welcome and Items
// beside the pages, split by a GtkPaned as Loom's window is, each page under a header bar (the
// window's title and controls), the Items page's with an add button and a search entry, over a
// GtkListView of item rows (a tint dot, the name over the kind, a check) over a GListStore, and
// a detail pane with Loom's fields (name, done, kind, tint). Both
// windows are open in the same process, with the text cursor's blink and GTK's animations off,
// and each step is timed on one, then on the other, alternating, from the change (made between
// frames, as input is handled, once the window's frame clock is still) until the window is quiet
// (its frame clock runs no cycle for 50 ms): the frames its surface renders meanwhile and the
// clock's cycles are counted, so a change drawn over two frames counts two.
//
// step 0, add: the add command, as Ctrl+N runs it, with the list scrolled to its top: a new item
//   appended, the search cleared, the item selected, its row scrolled to and its form shown, the
//   focus in its Name field; "settled" includes the save of every item (temporary file, fsync,
//   rename). The item the last add made is deleted first, the focus going to the row in its
//   place in both windows, and the list scrolled to its top, untimed.
// step 1, delete: the selected item in the middle of the list deleted by the delete command, the
//   keyboard focus on its row (selected and focused untimed first, as a click on the row leaves
//   them, its row at the top of the view in both windows); the selection is cleared and the
//   focus goes to the row in its place.
// step 2, undo a reorder: the second row moved below the fourth (untimed, as a drag ends), then
//   that move undone (Loom through its undo history, the hand-written window by moving the row
//   back in its store); "settled" includes the save.
// step 3, to Welcome: Items -> Welcome, the keyboard focus on the list view itself (given untimed
//   first); the way back to Items is made untimed.
// step 4, to Items: Welcome -> Items (the way to Welcome made untimed first).
// step 5, search: one keystroke ("7") into an empty search, to the frame that shows the rows.
// step 6, clear search: that keystroke's search cleared (typed untimed first), every row back.
// step 7, type: one more letter typed into the name of the selected item in the middle of the
//   list; "settled" includes its save. The item is selected first (untimed), which shows its row
//   and its form in both windows; the hand-written row follows its item's name property.
//
// Both save the same records in the same line: Loom through its preference store, the
// hand-written window from a small struct per row (id, name, done, kind, tint) kept beside its
// list store, copied on the main thread and written on a thread of its own as one line
//   app.items=[{"id":1,"name":"Idea 1","done":false,"kind":"Note","tint":"Blue"},...]
// with each name JSON-escaped, through a temporary file, fsync and rename.
//
// Each step runs 24 times on each side: a shared machine's noise moves a median of fewer runs by as
// much as a fifth. Counters are medians: loom_first_ms / anchor_first_ms to the end of the change's
// first rendered frame; loom_ms / anchor_ms to the end of its last rendered frame (the frame that
// shows the whole change); loom_still_ms / anchor_still_ms to the frame clock's last cycle before
// the window went quiet, rendered or not; loom_settled_ms / anchor_settled_ms to the end of the
// save; loom_frames / anchor_frames, the frames rendered until quiet, and loom_cycles /
// anchor_cycles, the frame clock's cycles; each time's ratio Loom / hand-written (ratio_first,
// ratio, ratio_still, ratio_settled), and ratio_paired, the median of each step's time to its
// last rendered frame over the hand-written step timed right after it. The search's growth from
// 1,000 to 100,000 items is the ratio of its loom_ms at both sizes. QOR_BENCH_FRAME_LOG=1 prints
// each frame's phases and QOR_BENCH_WIDGET_LOG=1 each change's layout and drawing by widget class
// (widget_costs.hpp).
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "commands.hpp"
#include "element_ids.hpp"
#include "model/item.hpp"
#include "model/scene.hpp"
#include "painted_frames.hpp"
#include "qor_app/run.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "widget_costs.hpp"
#include "qor_testing/input_focus.hpp"

namespace {

using qor_bench::FrameTiming;
using qor_bench::PaintedFrames;

enum class Step : std::uint8_t {
  Add = 0,
  Delete = 1,
  UndoReorder = 2,
  ToWelcome = 3,
  ToItems = 4,
  Search = 5,
  ClearSearch = 6,
  Type = 7
};

// The reorder the undo step takes back: the row at kMovedFrom dropped at kMovedTo, both on screen.
constexpr std::size_t kMovedFrom = 1;
constexpr std::size_t kMovedTo = 3;

constexpr std::string_view kKeystroke = "7";

std::string item_name(int i) {
  constexpr std::array<std::string_view, 3> words{"Note", "Idea", "Plan"};
  return std::string(words[static_cast<std::size_t>(i) % words.size()]) + " " + std::to_string(i);
}

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qor-loom-scale-XXXXXX");
    const char* made = mkdtemp(pattern.data());
    return std::filesystem::path(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

bool have_display() {
  static const bool display = [] {
    if (!gtk_init_check()) return false;
    adw_init();
    // A blinking text cursor and GTK's style transitions draw frames of their own, whatever the
    // change.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-enable-animations",
                 FALSE, nullptr);
    (void)qor_core::install_glib_posters();
    qor_core::install_reactive_hooks();
    setenv("QOR_PREFS_DIR", scratch_dir().c_str(), 1);
    setenv("QOR_LOCALE", "en", 1);
    qor_core::set_toolkit_name("gtk");
    // The program's composition root: its link tables and its navigation-state store.
    qor_app::install_composition(qorapp::ids::declarations());
    if (!qor_core::has_nav_state_store()) qor_core::run_hooks().install_nav_state_store();
    const auto catalogs = qorapp::app_catalogs();
    qor_localization::install_app_catalogs("en", catalogs);
    return true;
  }();
  return display;
}

// Runs the main context until `window` has painted a frame at its size.
void wait_shown(GtkWidget* window) {
  while (!gtk_widget_get_mapped(window) || gtk_widget_get_height(window) < 100) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

// The application the windows of every run belong to, registered once.
GtkApplication* bench_application() {
  static GtkApplication* const application = [] {
    auto* made = GTK_APPLICATION(g_object_new(ADW_TYPE_APPLICATION, "application-id",
                                              "dev.qor.bench.LoomScale", "flags",
                                              G_APPLICATION_NON_UNIQUE, nullptr));
    g_application_register(G_APPLICATION(made), nullptr, nullptr);
    return made;
  }();
  return application;
}

// The first item list shown in `window`.
GtkWidget* shown_list(GtkWidget* window) {
  std::vector<GtkWidget*> stack{window};
  while (!stack.empty()) {
    GtkWidget* at = stack.back();
    stack.pop_back();
    if (!gtk_widget_is_drawable(at)) continue;
    if (GTK_IS_LIST_VIEW(at)) return at;
    for (GtkWidget* child = gtk_widget_get_first_child(at); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      stack.push_back(child);
    }
  }
  return nullptr;
}

// Scrolls the item list to its top, as the wheel does.
void scroll_to_top(GtkWidget* window) {
  if (GtkWidget* list = shown_list(window)) {
    gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list)), 0);
  }
}

// Gives the keyboard focus to the selected row of the item list, as a click on it leaves it.
void focus_selected_row(GtkWidget* window) {
  GtkWidget* list = shown_list(window);
  if (list == nullptr) return;
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    if (gtk_widget_get_child_visible(row) &&
        (gtk_widget_get_state_flags(row) & GTK_STATE_FLAG_SELECTED) != 0) {
      gtk_widget_grab_focus(row);
      return;
    }
  }
}

// Gives the keyboard focus to the lowest row the item list shows: after the last item is deleted,
// the row in its place, where Loom's delete leaves the focus.
void focus_last_shown_row(GtkWidget* window) {
  GtkWidget* list = shown_list(window);
  if (list == nullptr) return;
  GtkWidget* lowest = nullptr;
  float lowest_y = 0;
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    graphene_rect_t bounds;
    if (!gtk_widget_get_child_visible(row) || !gtk_widget_compute_bounds(row, list, &bounds)) {
      continue;
    }
    if (lowest == nullptr || bounds.origin.y > lowest_y) {
      lowest = row;
      lowest_y = bounds.origin.y;
    }
  }
  if (lowest != nullptr) gtk_widget_grab_focus(lowest);
}

// The top of the selected row in `list`'s view, if one is shown.
std::optional<float> selected_row_top(GtkWidget* list) {
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    graphene_rect_t bounds;
    if (gtk_widget_get_child_visible(row) &&
        (gtk_widget_get_state_flags(row) & GTK_STATE_FLAG_SELECTED) != 0 &&
        gtk_widget_compute_bounds(row, list, &bounds)) {
      return bounds.origin.y;
    }
  }
  return std::nullopt;
}

// Scrolls the item list on until its selected row is at the top of the view.
void scroll_selected_row_to_top(GtkWidget* window) {
  GtkWidget* list = shown_list(window);
  if (list == nullptr) return;
  const std::optional<float> top = selected_row_top(list);
  if (!top) return;
  GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list));
  gtk_adjustment_set_value(vertical, gtk_adjustment_get_value(vertical) + *top);
}

// Gives the keyboard focus to the item list itself rather than to one of its rows, as the list
// keeps it while a row it is to give it to is not built yet.
void focus_list_itself(GtkWidget* window) {
  if (GtkWidget* list = shown_list(window)) {
    gtk_root_set_focus(GTK_ROOT(window), list);
    gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
  }
}

// Loom's main window as the program builds it, holding `count` items, open on Items.
class LoomWindow {
 public:
  explicit LoomWindow(int count) {
    qor_app::flush_saves();
    std::vector<qorapp::model::Item> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
      items.push_back({static_cast<std::uint64_t>(i), item_name(i), false,
                       qorapp::model::Kind::Note, qorapp::model::Tint::Blue});
    }
    qor_part_preferences::prefs_set(qorapp::model::kItemsKey, qorapp::model::items_json(items));
    app_ = bench_application();
    g_application_set_default(G_APPLICATION(app_));
    // Loom's own description: the window at the program's size, as wide as the hand-written one.
    main_ = qor_toolkit_gtk::create_application_window(app_, qorapp::build_app_description(), false,
                                                       qor_core::kWindowRootBits);
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        qor_toolkit_gtk::make_main_backend(
            qor_contract::build_renderer_registry(qor_piece_settings::renderer_registrations()),
            main_.content),
        qor_core::GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640));
    // As the program's window does, the tree follows the size its window gives the content.
    qor_core::with_tree([](qor_core::Tree& tree) {
      qor_core::TreeHandlers(tree).add_handler(
          qor_core::TreeStructure(tree).root(),
          qor::share_fn<void(const qor_core::TreeEvent&)>([](const qor_core::TreeEvent& event) {
            if (const auto* resized = event.get_if<qor_core::TreeEvent::WindowResized>()) {
              qor_core::with_tree([&](qor_core::Tree& t) {
                qor_core::TreeLayout(t).set_root_size(resized->width, resized->height);
              });
            }
          }));
    });
    owner_ = qor_reactive::create_owner_under(qor_reactive::root_owner());
    const qor_piece_settings::SharedPreferences prefs = qorapp::app_preferences().install();
    qor_reactive::with_owner(owner_, [&] {
      qorapp::RootContent root = qorapp::prepare_root_content();
      root.scene.open(qorapp::model::Section::Items);
      qorapp::loom_nav(root.scene, prefs)
          .id(qorapp::ids::nav())
          .build(qor_core::with_tree(
              [](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); }));
      scene_ = root.scene;
      history_ = root.history;
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
    wait_shown(main_.window);
    frames_ = std::make_unique<PaintedFrames>(main_.window, "loom");
    frames_->next_frame();
    qor_app::flush_saves();
  }
  ~LoomWindow() {
    frames_.reset();
    qor_reactive::dispose_owner(owner_);
    qor_core::install_tree(nullptr);
    qor_app::flush_saves();
    while (GList* windows = gtk_application_get_windows(app_)) {
      gtk_window_destroy(GTK_WINDOW(windows->data));
    }
    g_application_set_default(nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  LoomWindow(const LoomWindow&) = delete;
  LoomWindow& operator=(const LoomWindow&) = delete;

  const PaintedFrames& frames() const { return *frames_; }
  std::size_t items() const { return scene_->store.size(); }

  // Each change runs in a batch, as the framework runs an event's or a command's handler.
  FrameTiming timed(const std::function<void()>& change) const {
    return qor_bench::WidgetCosts::during(main_.window, "loom", [&] {
      return frames_->change_as_input([&] { qor_reactive::batch(change); },
                                      [] { qor_app::flush_saves(); });
    });
  }
  void untimed(const std::function<void()>& change) const {
    qor_reactive::batch(change);
    frames_->next_frame();
    frames_->wait_until_still();
    qor_app::flush_saves();
  }

  FrameTiming step(Step step) {
    const qorapp::model::Scene& scene = *scene_;
    switch (step) {
      case Step::Add: {
        if (added_) untimed([&] { scene.delete_item(*added_); });
        untimed([&] { scroll_to_top(main_.window); });
        added_ = scene.store.next_id();
        return timed([&] { (*qorapp::add_item_handler(scene))(); });
      }
      case Step::Delete: {
        const std::vector<std::uint64_t> ids = scene.store.keys();
        const std::uint64_t middle = ids[ids.size() / 2 - 1];  // as the hand-written window's
        untimed([&] { scene.selected.set(middle); });
        untimed([&] { focus_selected_row(main_.window); });
        return timed([&] { (*qorapp::delete_selected_handler(scene))(); });
      }
      case Step::UndoReorder:
        // As a drop ends a drag: the list's reorder handler moves the item in the store.
        untimed([&] { scene.store.move_to(kMovedFrom, kMovedTo); });
        return timed([&] { history_->undo(); });
      case Step::ToWelcome: {
        untimed([&] { focus_list_itself(main_.window); });
        const FrameTiming timing = timed([&] { scene.open(qorapp::model::Section::Welcome); });
        untimed([&] { scene.open(qorapp::model::Section::Items); });
        return timing;
      }
      case Step::ToItems:
        untimed([&] { scene.open(qorapp::model::Section::Welcome); });
        return timed([&] { scene.open(qorapp::model::Section::Items); });
      case Step::Search:
        untimed([&] { scene.search.set(std::string()); });
        return timed([&] { scene.search.set(std::string(kKeystroke)); });
      case Step::ClearSearch:
        untimed([&] { scene.search.set(std::string(kKeystroke)); });
        return timed([&] { scene.search.set(std::string()); });
      case Step::Type: {
        const auto middle = static_cast<std::uint64_t>(scene.store.size() / 2);
        if (scene.selected.get_untracked() != middle) untimed([&] { scene.selected.set(middle); });
        const std::string typed = scene.name(middle).get_untracked() + "x";
        return timed([&] { scene.name(middle).set_text(typed); });
      }
    }
    return {};
  }

 private:
  GtkApplication* app_ = nullptr;
  qor_toolkit_gtk::ApplicationWindow main_;
  qor_reactive::OwnerKey owner_;
  std::optional<qorapp::model::Scene> scene_;
  std::shared_ptr<qor_model::UndoHistory> history_;
  std::unique_ptr<PaintedFrames> frames_;
  std::optional<std::uint64_t> added_;
};

// ---- The hand-written window.

GtkWidget* sidebar_row(const char* icon, const char* title) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(icon));
  gtk_box_append(GTK_BOX(box), gtk_label_new(title));
  return box;
}

// Loom's item rows are 48 px high (a 44 px row with its insets) and its list rows have no
// padding; the hand-written rows are made as high, so both lists show and draw as many rows.
constexpr std::string_view kRowCss =
    "listview.anchor-rows > row { min-height: 48px; padding-top: 0; padding-bottom: 0; }";

// Loom's kinds and tints, as its form offers them.
constexpr std::array<const char*, 3> kKinds{"Note", "Idea", "Todo"};
constexpr std::array<const char*, 4> kTints{"Blue", "Green", "Orange", "Purple"};

template <std::size_t N>
GtkWidget* picker_of(const std::array<const char*, N>& names) {
  GtkStringList* choices = gtk_string_list_new(nullptr);
  for (const char* name : names) gtk_string_list_append(choices, name);
  return gtk_drop_down_new(G_LIST_MODEL(choices), nullptr);
}

// A row's item in the hand-written list: its name, a property the bound row follows, as a
// hand-written list whose items are renamed in place keeps it, and its kind.
struct AnchorItem {
  GObject parent;
  char* name;
  const char* kind;  // one of kKinds
};
struct AnchorItemClass {
  GObjectClass parent_class;
};

void anchor_item_class_init(gpointer klass, gpointer) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = +[](GObject* object) {
    g_free(reinterpret_cast<AnchorItem*>(object)->name);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
  };
  object_class->get_property = +[](GObject* object, guint, GValue* value, GParamSpec*) {
    g_value_set_string(value, reinterpret_cast<AnchorItem*>(object)->name);
  };
  object_class->set_property = +[](GObject* object, guint, const GValue* value, GParamSpec*) {
    auto* item = reinterpret_cast<AnchorItem*>(object);
    g_free(item->name);
    item->name = g_value_dup_string(value);
  };
  g_object_class_install_property(
      object_class, 1,
      g_param_spec_string("name", nullptr, nullptr, "",
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

GType anchor_item_get_type() {
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(AnchorItemClass);
    info.class_init = &anchor_item_class_init;
    info.instance_size = sizeof(AnchorItem);
    return g_type_register_static(G_TYPE_OBJECT, "QorBenchAnchorItem", &info, GTypeFlags{});
  }();
  return type;
}

GObject* anchor_item_new(const char* name, const char* kind) {
  GObject* item = G_OBJECT(g_object_new(anchor_item_get_type(), "name", name, nullptr));
  reinterpret_cast<AnchorItem*>(item)->kind = kind;
  return item;
}

const char* anchor_item_name(gpointer item) {
  const char* name = reinterpret_cast<AnchorItem*>(item)->name;
  return name != nullptr ? name : "";
}

// As Loom's row: the tint dot and the check beside the name over the kind, dimmed.
void setup_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_widget_set_valign(grid, GTK_ALIGN_CENTER);
  GtkWidget* dot = gtk_image_new_from_icon_name("media-record-symbolic");
  gtk_grid_attach(GTK_GRID(grid), dot, 0, 0, 1, 2);
  GtkWidget* title = gtk_label_new("");
  gtk_widget_set_hexpand(title, TRUE);
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_grid_attach(GTK_GRID(grid), title, 1, 0, 1, 1);
  GtkWidget* subtitle = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(subtitle), 0);
  gtk_widget_add_css_class(subtitle, "dim-label");
  gtk_widget_add_css_class(subtitle, "caption");
  gtk_widget_set_margin_top(subtitle, 2);
  gtk_grid_attach(GTK_GRID(grid), subtitle, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), gtk_check_button_new(), 2, 0, 1, 2);
  gtk_list_item_set_child(item, grid);
}

// The row shows its item's name and kind, and follows the name while bound.
void bind_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  GtkWidget* grid = gtk_list_item_get_child(item);
  GtkWidget* label = gtk_grid_get_child_at(GTK_GRID(grid), 1, 0);
  gpointer shown = gtk_list_item_get_item(item);
  gtk_label_set_text(GTK_LABEL(label), anchor_item_name(shown));
  gtk_label_set_text(GTK_LABEL(gtk_grid_get_child_at(GTK_GRID(grid), 1, 1)),
                     reinterpret_cast<AnchorItem*>(shown)->kind);
  const gulong renamed = g_signal_connect(
      shown, "notify::name", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer to) {
        gtk_label_set_text(GTK_LABEL(to), anchor_item_name(object));
      }),
      label);
  g_object_set_data(G_OBJECT(item), "anchor-renamed", GSIZE_TO_POINTER(renamed));
}

void unbind_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  const gulong renamed = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "anchor-renamed"));
  if (renamed != 0) g_signal_handler_disconnect(gtk_list_item_get_item(item), renamed);
  g_object_set_data(G_OBJECT(item), "anchor-renamed", nullptr);
}

// One row's data as the hand-written window keeps it for its save.
struct AnchorRow {
  std::uint64_t id = 0;
  std::string name;
  bool done = false;
  std::size_t kind = 0;  // in kKinds
  std::size_t tint = 0;  // in kTints
};

// `text` as a JSON string: quotes, backslashes and control bytes escaped.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Every row's record in one line of JSON, written through a temporary file, fsync and rename.
void write_rows(const std::vector<AnchorRow>& rows, const std::string& path) {
  std::string text = "app.items=[";
  text.reserve(80 * rows.size() + 16);
  for (const AnchorRow& row : rows) {
    if (text.back() != '[') text += ',';
    text += "{\"id\":";
    text += std::to_string(row.id);
    text += ",\"name\":";
    append_json_string(text, row.name);
    text += row.done ? ",\"done\":true" : ",\"done\":false";
    text += ",\"kind\":\"";
    text += kKinds[row.kind];
    text += "\",\"tint\":\"";
    text += kTints[row.tint];
    text += "\"}";
  }
  text += "]\n";
  g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                           static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                              G_FILE_SET_CONTENTS_DURABLE),
                           0600, nullptr);
}

class AnchorWindow {
 public:
  explicit AnchorWindow(int count) : path_((scratch_dir() / "anchor-items.json").string()) {
    window_ = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window_), "Qor Loom");
    gtk_window_set_default_size(GTK_WINDOW(window_), 960, 640);

    GtkWidget* side = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(side, 220, -1);
    gtk_box_append(GTK_BOX(side), adw_header_bar_new());
    sections_ = gtk_list_box_new();
    gtk_widget_add_css_class(sections_, "navigation-sidebar");
    gtk_list_box_append(GTK_LIST_BOX(sections_), sidebar_row("go-home-symbolic", "Welcome"));
    gtk_list_box_append(GTK_LIST_BOX(sections_), sidebar_row("view-list-symbolic", "Items"));
    gtk_widget_set_vexpand(sections_, TRUE);
    gtk_box_append(GTK_BOX(side), sections_);

    pages_ = gtk_stack_new();
    gtk_widget_set_hexpand(pages_, TRUE);
    GtkWidget* welcome = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(welcome), "go-home-symbolic");
    adw_status_page_set_title(ADW_STATUS_PAGE(welcome), "Welcome to Qor Loom");
    adw_status_page_set_description(ADW_STATUS_PAGE(welcome), "Your items, kept on this computer.");
    // Under a header bar of its own, as the Items page: Loom's header bar, with the window's
    // title and controls, stays over Welcome too.
    gtk_widget_set_vexpand(welcome, TRUE);
    GtkWidget* welcome_page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(welcome_page), adw_header_bar_new());
    gtk_box_append(GTK_BOX(welcome_page), welcome);
    gtk_stack_add_named(GTK_STACK(pages_), welcome_page, "welcome");

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    adw_header_bar_pack_start(ADW_HEADER_BAR(header),
                              gtk_button_new_from_icon_name("list-add-symbolic"));
    adw_header_bar_pack_start(ADW_HEADER_BAR(header),
                              gtk_button_new_from_icon_name("user-trash-symbolic"));
    search_ = gtk_search_entry_new();
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), search_);
    gtk_box_append(GTK_BOX(content), header);
    GtkWidget* panes = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    store_ = g_list_store_new(anchor_item_get_type());
    rows_.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) {
      rows_.push_back({static_cast<std::uint64_t>(i), item_name(i)});
      GObject* object = anchor_item_new(rows_.back().name.c_str(), kKinds[0]);
      g_list_store_append(store_, object);
      g_object_unref(object);
    }
    filter_ = gtk_string_filter_new(
        gtk_property_expression_new(anchor_item_get_type(), nullptr, "name"));
    selection_ = gtk_single_selection_new(G_LIST_MODEL(
        gtk_filter_list_model_new(G_LIST_MODEL(g_object_ref(store_)), GTK_FILTER(filter_))));
    gtk_single_selection_set_autoselect(selection_, FALSE);
    gtk_single_selection_set_can_unselect(selection_, TRUE);
    gtk_single_selection_set_selected(selection_, GTK_INVALID_LIST_POSITION);
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(setup_row), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(bind_row), nullptr);
    g_signal_connect(factory, "unbind", G_CALLBACK(unbind_row), nullptr);
    list_ = gtk_list_view_new(GTK_SELECTION_MODEL(g_object_ref(selection_)), factory);
    static GtkCssProvider* const row_css = [] {
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, kRowCss.data(), static_cast<gssize>(kRowCss.size()));
      gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      return css;
    }();
    (void)row_css;
    gtk_widget_add_css_class(list_, "anchor-rows");
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list_);
    gtk_widget_set_size_request(scrolled, 300, -1);
    gtk_paned_set_start_child(GTK_PANED(panes), scrolled);
    gtk_paned_set_position(GTK_PANED(panes), 300);  // the list as wide as Loom's
    detail_ = gtk_stack_new();
    GtkWidget* none = gtk_label_new("Select an item to edit.");
    gtk_widget_add_css_class(none, "dim-label");
    gtk_stack_add_named(GTK_STACK(detail_), none, "none");
    // As Loom's form: a labelled field for each of the item's name, done, kind and tint.
    GtkWidget* form = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(form), 12);
    gtk_grid_set_column_spacing(GTK_GRID(form), 12);
    name_entry_ = gtk_entry_new();
    done_switch_ = gtk_switch_new();
    gtk_widget_set_halign(done_switch_, GTK_ALIGN_START);
    kind_picker_ = picker_of(kKinds);
    tint_picker_ = picker_of(kTints);
    int field_row = 0;
    for (auto [label, field] : {std::pair{"Name", name_entry_}, std::pair{"Done", done_switch_},
                                std::pair{"Kind", kind_picker_}, std::pair{"Tint", tint_picker_}}) {
      GtkWidget* caption = gtk_label_new(label);
      gtk_label_set_xalign(GTK_LABEL(caption), 0);
      gtk_grid_attach(GTK_GRID(form), caption, 0, field_row, 1, 1);
      gtk_grid_attach(GTK_GRID(form), field, 1, field_row, 1, 1);
      ++field_row;
    }
    gtk_stack_add_named(GTK_STACK(detail_), form, "form");
    gtk_paned_set_end_child(GTK_PANED(panes), detail_);
    gtk_widget_set_vexpand(panes, TRUE);
    gtk_box_append(GTK_BOX(content), panes);
    gtk_stack_add_named(GTK_STACK(pages_), content, "items");
    // A GtkPaned, as in Loom's window. An AdwLeaflet here would restyle the whole page after
    // each allocation, in a frame after the change that no step times, and so take the rows'
    // style caches away before the add that would otherwise free them.
    GtkWidget* split = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_set_start_child(GTK_PANED(split), side);
    gtk_paned_set_end_child(GTK_PANED(split), pages_);
    gtk_paned_set_resize_start_child(GTK_PANED(split), FALSE);
    gtk_paned_set_shrink_start_child(GTK_PANED(split), FALSE);
    gtk_window_set_child(GTK_WINDOW(window_), split);
    open_section(1);
    gtk_window_present(GTK_WINDOW(window_));
    wait_shown(window_);
    clock_ = gtk_widget_get_frame_clock(window_);
    laid_out_ = g_signal_connect_after(
        clock_, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
          static_cast<AnchorWindow*>(self)->show_added_row();
        }),
        this);
    frames_ = std::make_unique<PaintedFrames>(window_, "anchor");
    frames_->next_frame();
  }
  ~AnchorWindow() {
    settle();
    frames_.reset();
    g_signal_handler_disconnect(clock_, laid_out_);
    gtk_window_destroy(GTK_WINDOW(window_));
    g_object_unref(selection_);
    g_object_unref(store_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  AnchorWindow(const AnchorWindow&) = delete;
  AnchorWindow& operator=(const AnchorWindow&) = delete;

  const PaintedFrames& frames() const { return *frames_; }

  FrameTiming timed(const std::function<void()>& change) {
    return qor_bench::WidgetCosts::during(
        window_, "anchor", [&] { return frames_->change_as_input(change, [this] { settle(); }); });
  }
  void untimed(const std::function<void()>& change) {
    change();
    frames_->next_frame();
    frames_->wait_until_still();
    settle();
  }

  FrameTiming step(Step step) {
    switch (step) {
      case Step::Add:
        if (added_) {
          untimed([&] { delete_selected(); });  // the item the last add selected
          // Its form held the focus, which Loom's delete gives to the row in the item's place.
          untimed([&] { focus_last_shown_row(window_); });
        }
        untimed([&] { scroll_to_top(window_); });
        added_ = true;
        return timed([&] { add_item(); });
      case Step::Delete:
        untimed([&] { select_middle(); });
        // Loom shows an item selected from elsewhere with its row at the top of the view, so a
        // delete moves up every row below it; the hand-written view, scrolled just enough, is
        // scrolled on as far, so that both delete with as many rows below on screen.
        untimed([&] { scroll_selected_row_to_top(window_); });
        untimed([&] { focus_selected_row(window_); });
        return timed([&] { delete_selected(); });
      case Step::UndoReorder:
        untimed([&] { move_row(kMovedFrom, kMovedTo); });
        return timed([&] { move_row(kMovedTo, kMovedFrom); });
      case Step::ToWelcome: {
        untimed([&] { focus_list_itself(window_); });
        const FrameTiming timing = timed([&] { open_section(0); });
        untimed([&] { open_section(1); });
        return timing;
      }
      case Step::ToItems:
        untimed([&] { open_section(0); });
        return timed([&] { open_section(1); });
      case Step::Search:
        untimed([&] { set_search(""); });
        return timed([&] { set_search(std::string(kKeystroke).c_str()); });
      case Step::ClearSearch:
        untimed([&] { set_search(std::string(kKeystroke).c_str()); });
        return timed([&] { set_search(""); });
      case Step::Type:
        if (gtk_single_selection_get_selected(selection_) != middle()) {
          untimed([&] { select_middle(); });
        }
        return timed([&] { type_letter(); });
    }
    return {};
  }

 private:
  void open_section(int index) {
    gtk_list_box_select_row(GTK_LIST_BOX(sections_),
                            gtk_list_box_get_row_at_index(GTK_LIST_BOX(sections_), index));
    gtk_stack_set_visible_child_name(GTK_STACK(pages_), index == 0 ? "welcome" : "items");
  }
  void set_search(const char* text) {
    gtk_editable_set_text(GTK_EDITABLE(search_), text);
    gtk_string_filter_set_search(filter_, text);
  }
  // As Loom's add: appended, the search cleared, selected, scrolled to, its form shown with the
  // focus in its name, saved.
  void add_item() {
    // Loom draws the new item's kind and tint at random; these take turns.
    const std::uint64_t id = rows_.empty() ? 1 : rows_.back().id + 1;
    rows_.push_back({id, std::string(), false, id % kKinds.size(), id % kTints.size()});
    GObject* object = anchor_item_new("", kKinds[rows_.back().kind]);
    g_list_store_append(store_, object);
    g_object_unref(object);
    set_search("");
    open_section(1);
    const guint last = g_list_model_get_n_items(G_LIST_MODEL(selection_)) - 1;
    gtk_single_selection_set_selected(selection_, last);
    gtk_widget_activate_action(list_, "list.scroll-to-item", "u", last);
    show_added_ = true;
    show_in_form(rows_.back());
    gtk_stack_set_visible_child_name(GTK_STACK(detail_), "form");
    gtk_widget_grab_focus(name_entry_);
    save();
  }
  // GTK 4.8 scrolls to a row it has not laid out yet by an estimate, which leaves the new last
  // row below the view every other add: once the frame has laid it out, the view shows the end.
  // The value changed here has the frame lay the list out again before it draws.
  void show_added_row() {
    if (!std::exchange(show_added_, false)) return;
    GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list_));
    gtk_adjustment_set_value(vertical, gtk_adjustment_get_upper(vertical) -
                                           gtk_adjustment_get_page_size(vertical));
  }
  // As Loom's delete of the selected item: it goes from the store, nothing is selected and the
  // form makes way for its hint; the focus stays on the list's row in its place.
  void delete_selected() {
    const guint at = gtk_single_selection_get_selected(selection_);
    if (at == GTK_INVALID_LIST_POSITION) return;
    g_list_store_remove(store_, at);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    gtk_single_selection_set_selected(selection_, GTK_INVALID_LIST_POSITION);
    gtk_stack_set_visible_child_name(GTK_STACK(detail_), "none");
    save();
  }
  // The form's fields show `row`, as Loom's form shows the selected item.
  void show_in_form(const AnchorRow& row) {
    gtk_editable_set_text(GTK_EDITABLE(name_entry_), row.name.c_str());
    gtk_switch_set_active(GTK_SWITCH(done_switch_), row.done);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(kind_picker_), static_cast<guint>(row.kind));
    gtk_drop_down_set_selected(GTK_DROP_DOWN(tint_picker_), static_cast<guint>(row.tint));
  }
  // The row of the item in the middle, as Loom counts it (the item whose id is half the count).
  guint middle() const { return g_list_model_get_n_items(G_LIST_MODEL(store_)) / 2 - 1; }
  // As Loom's selection of the item in the middle: its row selected and scrolled to, its name in
  // the form.
  void select_middle() {
    gtk_single_selection_set_selected(selection_, middle());
    gtk_widget_activate_action(list_, "list.scroll-to-item", "u", middle());
    show_in_form(rows_[middle()]);
    gtk_stack_set_visible_child_name(GTK_STACK(detail_), "form");
  }
  // The selected item in the middle renamed with one more letter, in its row (which follows its
  // item's name) and its form, and saved.
  void type_letter() {
    const guint at = middle();
    typed_ += 'x';
    const std::string name = item_name(static_cast<int>(at) + 1) + typed_;
    rows_[at].name = name;
    auto* item = static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(store_), at));
    g_object_set(item, "name", name.c_str(), nullptr);
    g_object_unref(item);
    gtk_editable_set_text(GTK_EDITABLE(name_entry_), name.c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(detail_), "form");
    save();
  }
  // The row at `from` taken out and put back at `to`, in the store and beside it, and saved.
  void move_row(std::size_t from, std::size_t to) {
    auto* object = static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(store_), from));
    g_list_store_remove(store_, static_cast<guint>(from));
    g_list_store_insert(store_, static_cast<guint>(to), object);
    g_object_unref(object);
    AnchorRow row = std::move(rows_[from]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
    save();
  }
  // The rows are copied here and written on a thread of their own, as Loom's save is.
  void save() {
    settle();
    writer_ = std::thread([rows = rows_, path = path_] { write_rows(rows, path); });
  }
  void settle() {
    if (writer_.joinable()) writer_.join();
  }

  std::string path_;
  GtkWidget* window_ = nullptr;
  GtkWidget* sections_ = nullptr;
  GtkWidget* pages_ = nullptr;
  GtkWidget* search_ = nullptr;
  GtkWidget* list_ = nullptr;
  GtkWidget* detail_ = nullptr;
  GtkWidget* name_entry_ = nullptr;
  GtkWidget* done_switch_ = nullptr;
  GtkWidget* kind_picker_ = nullptr;
  GtkWidget* tint_picker_ = nullptr;
  GListStore* store_ = nullptr;
  GtkStringFilter* filter_ = nullptr;
  GtkSingleSelection* selection_ = nullptr;
  std::unique_ptr<PaintedFrames> frames_;
  std::vector<AnchorRow> rows_;  // beside store_, in its order
  std::thread writer_;
  bool added_ = false;
  bool show_added_ = false;  // the row the last add made is still to be scrolled to
  GdkFrameClock* clock_ = nullptr;
  gulong laid_out_ = 0;
  std::string typed_;
};

// Each window's timings of every iteration, in milliseconds, and its drawn frames.
struct Timings {
  std::vector<double> first;
  std::vector<double> shown;
  std::vector<double> still;
  std::vector<double> settled;
  std::vector<double> frames;
  std::vector<double> cycles;

  void add(const FrameTiming& timing) {
    cycles.push_back(timing.cycles);
    first.push_back(1000.0 * timing.painted);
    shown.push_back(1000.0 * timing.shown);
    still.push_back(1000.0 * timing.still);
    settled.push_back(1000.0 * timing.settled);
    frames.push_back(timing.drawn_frames);
  }
};

// The median of Loom's time over the hand-written window's, each step against the one timed right
// after it. A shared machine slows down and speeds up for seconds at a time, both windows alike, so
// a pair shares its speed; the two medians alone may each fall in a different speed.
double median_of_pair_ratios(const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    if (theirs[i] > 0.0) ratios.push_back(ours[i] / theirs[i]);
  }
  return ratios.empty() ? 0.0 : qor_bench::median(std::move(ratios));
}

// Gives `window` the X input focus and runs the main context until GTK counts it active (at most a
// second); false when it is not mapped on X11 or stays inactive.
bool take_x_input_focus(GtkWidget* window) {
  if (!qor_testing::request_x_input_focus(window)) return false;
  const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!gtk_window_is_active(GTK_WINDOW(window)) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
}

void loom_scale(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const auto step = static_cast<Step>(state.range(0));
  const auto count = static_cast<int>(state.range(1));
  LoomWindow loom(count);
  AnchorWindow anchor(count);
  Timings ours;
  Timings theirs;
  // The window about to be timed takes the X input focus, as the window a user works in has it,
  // and both windows draw their change of state before the step starts.
  const auto focus_on = [&](const PaintedFrames& timed) {
    if (!take_x_input_focus(timed.window())) {
      state.SkipWithError("the window did not take the input focus");
    }
    loom.frames().wait_until_still();
    anchor.frames().wait_until_still();
  };
  for (auto _ : state) {
    focus_on(loom.frames());
    const FrameTiming timing = loom.step(step);
    focus_on(anchor.frames());
    const FrameTiming anchor_timing = anchor.step(step);
    theirs.add(anchor_timing);
    state.SetIterationTime(timing.shown);
    ours.add(timing);
  }
  using qor_bench::median;
  state.counters["items"] = static_cast<double>(loom.items());
  state.counters["loom_ms"] = median(ours.shown);
  state.counters["anchor_ms"] = median(theirs.shown);
  state.counters["ratio"] = median(ours.shown) / median(theirs.shown);
  state.counters["ratio_paired"] = median_of_pair_ratios(ours.shown, theirs.shown);
  state.counters["loom_first_ms"] = median(ours.first);
  state.counters["anchor_first_ms"] = median(theirs.first);
  state.counters["ratio_first"] = median(ours.first) / median(theirs.first);
  state.counters["loom_still_ms"] = median(ours.still);
  state.counters["anchor_still_ms"] = median(theirs.still);
  state.counters["ratio_still"] = median(ours.still) / median(theirs.still);
  state.counters["loom_settled_ms"] = median(ours.settled);
  state.counters["anchor_settled_ms"] = median(theirs.settled);
  state.counters["ratio_settled"] = median(ours.settled) / median(theirs.settled);
  state.counters["loom_frames"] = median(ours.frames);
  state.counters["anchor_frames"] = median(theirs.frames);
  state.counters["loom_cycles"] = median(ours.cycles);
  state.counters["anchor_cycles"] = median(theirs.cycles);
}
BENCHMARK(loom_scale)
    ->ArgNames({"step", "items"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {1'000, 10'000, 100'000}})
    ->UseManualTime()
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);

}  // namespace
