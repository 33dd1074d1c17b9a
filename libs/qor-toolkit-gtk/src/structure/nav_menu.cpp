// The navigation menu's list box, its rows and section headers, and the row choice it reports.
#include "structure/nav_menu.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "images/icons.hpp"
#include "input/deferred_tasks.hpp"
#include "menus/menu_model.hpp"
#include "menus/menu_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "structure/page_container.hpp"
#include "structure/structure_records.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::NavMenuRow;

constexpr int kRowProgressWidth = 48;

GtkWidget* row_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_FILL);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_widget_set_hexpand(label, TRUE);
  return label;
}

// The icon a row names, in the row's tint (the theme's foreground without one).
std::optional<qor_core::GRef<GtkWidget>> row_icon(const std::optional<std::string>& name,
                                                  const std::optional<qor_core::Rgba>& tint) {
  if (!name) return std::nullopt;
  auto icon = named_icon_image(*name, tint);
  if (icon && tint) apply_foreground_css(icon->get(), *tint);  // a theme icon takes the colour
  return icon;
}

// The content of a decorated row.
void fill_menu_row(GtkWidget* box, const NavMenuRow& row) {
  if (const auto icon = row_icon(row.leading_icon, row.leading_tint)) {
    gtk_widget_set_margin_start(icon->get(), 2);
    gtk_box_append(GTK_BOX(box), icon->get());
  }
  gtk_box_append(GTK_BOX(box), row_label(row.label));
  if (row.badge) {
    GtkWidget* badge = gtk_label_new(row.badge->c_str());
    gtk_widget_add_css_class(badge, "dim-label");
    gtk_widget_add_css_class(badge, "numeric");
    gtk_widget_set_halign(badge, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(box), badge);
  }
  if (const auto icon = row_icon(row.trailing_icon, row.trailing_tint)) {
    gtk_widget_set_halign(icon->get(), GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(box), icon->get());
  }
}

// The row's name as a screen reader reads it: its label, and its badge after a comma.
void name_menu_row(GtkWidget* list_row, const NavMenuRow& row) {
  const std::string name = row.badge ? row.label + ", " + *row.badge : row.label;
  gtk_accessible_update_property(GTK_ACCESSIBLE(list_row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
}

bool is_decorated(const NavMenuRow& row) {
  return row.leading_icon || row.badge || row.trailing_icon;
}

// Shows the recorded header text above the rows that have one.
void update_header(GtkListBoxRow* row, GtkListBoxRow*, gpointer data) noexcept {
  qor::ffi_guard([&] {
    auto* list_box = static_cast<GtkWidget*>(data);
    std::optional<std::vector<std::optional<std::string>>> headers =
        structure_records().row_headers.lookup(list_box);
    const int index = gtk_list_box_row_get_index(row);
    const std::optional<std::string>* text =
        headers && index >= 0 && static_cast<std::size_t>(index) < headers->size()
            ? &(*headers)[static_cast<std::size_t>(index)]
            : nullptr;
    if (text == nullptr || !text->has_value()) {
      gtk_list_box_row_set_header(row, nullptr);
      return;
    }
    // A refresh keeps the row's label and changes its text only when it differs.
    GtkWidget* shown = gtk_list_box_row_get_header(row);
    if (shown != nullptr && GTK_IS_LABEL(shown)) {
      if (**text != gtk_label_get_text(GTK_LABEL(shown))) {
        gtk_label_set_text(GTK_LABEL(shown), (*text)->c_str());
      }
      return;
    }
    GtkWidget* header = gtk_label_new((*text)->c_str());
    gtk_widget_add_css_class(header, "heading");
    gtk_widget_add_css_class(header, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(header), 0.0f);
    gtk_widget_set_margin_top(header, index == 0 ? 2 : 10);
    gtk_widget_set_margin_bottom(header, 2);
    gtk_widget_set_margin_start(header, 4);
    gtk_list_box_row_set_header(row, header);
  });
}

void select_row_quietly(GtkListBox* list_box, const NavMenuRecord& record,
                        std::optional<std::uint64_t> row) {
  *record.suppress = true;
  GtkListBoxRow* target = row && *row <= INT32_MAX
                              ? gtk_list_box_get_row_at_index(list_box, static_cast<int>(*row))
                              : nullptr;
  if (target != nullptr) {
    gtk_list_box_select_row(list_box, target);
  } else {
    gtk_list_box_unselect_all(list_box);
  }
  *record.suppress = false;
}

// Marks `window` from each key press until the main loop next idles, after the press is handled.
void watch_key_turns(GtkWidget* window) {
  const StructureRecords& records = structure_records();
  if (records.keys_watched.contains(window)) return;
  (void)records.keys_watched.insert(window, qor_contract::Marker{});
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [](GtkEventControllerKey* self, guint, guint, GdkModifierType) -> gboolean {
        GtkWidget* marked = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
        (void)structure_records().key_turns.insert(marked, qor_contract::Marker{});
        post_idle_task([held = qor_core::GWeak<GtkWidget>(marked)] {
          if (const qor_core::GRef<GtkWidget> alive = held.lock()) {
            (void)structure_records().key_turns.remove(alive.get());
          }
        });
        return FALSE;
      });
  gtk_widget_add_controller(window, keys);
}

// Whether the window of `widget` is handling a key press: a row selected then is selected by
// the focus moving through the menu (Tab, Shift+Tab, the arrows).
bool in_key_turn(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  return root != nullptr && structure_records().key_turns.contains(root);
}

// The row's popover leaves with it: a child GTK does not know of would outlive the row.
void drop_row_menu(GtkWidget* row) {
  if (auto popover = menu_records().context_popovers.remove(row)) {
    GtkWidget* widget = GTK_WIDGET(popover->get());
    if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
  }
}

// Gives the row its context menu (none removes it).
void set_row_menu(GtkWidget* row, const std::vector<qor_core::MenuItem>& items) {
  if (items.empty() && !menu_records().context_popovers.contains(row)) return;
  const bool first = !menu_records().context_menu_wired.contains(row);
  attach_context_menu(row, items);
  if (first && !items.empty()) {
    qor_core::connect(row, "destroy", [](GtkWidget* destroyed) { drop_row_menu(destroyed); });
  }
}

// The progress bar that ends a row's box; none.
GtkWidget* row_progress_bar(GtkWidget* content) {
  if (content == nullptr || !GTK_IS_BOX(content)) return nullptr;
  GtkWidget* last = gtk_widget_get_last_child(content);
  return last != nullptr && GTK_IS_PROGRESS_BAR(last) ? last : nullptr;
}

// Shows the fraction at the row's end, or takes the bar away. A plain row gets a box around its
// label to carry the bar.
void set_row_progress(GtkListBoxRow* row, std::optional<double> fraction) {
  GtkWidget* content = gtk_list_box_row_get_child(row);
  GtkWidget* bar = row_progress_bar(content);
  if (!fraction) {
    if (bar != nullptr) gtk_box_remove(GTK_BOX(content), bar);
    return;
  }
  if (bar == nullptr) {
    if (content == nullptr || !GTK_IS_BOX(content)) {
      const auto label = qor_core::GRef<GObject>::retain(G_OBJECT(content));
      gtk_list_box_row_set_child(row, nullptr);
      content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      if (label) gtk_box_append(GTK_BOX(content), GTK_WIDGET(label.get()));
      gtk_list_box_row_set_child(row, content);
    }
    bar = gtk_progress_bar_new();
    gtk_widget_add_css_class(bar, "qor-row-progress");
    gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(bar, kRowProgressWidth, -1);
    gtk_box_append(GTK_BOX(content), bar);
  }
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), std::clamp(*fraction, 0.0, 1.0));
}

// Every row shows the record's progress: its fraction, or none.
void show_progress(GtkListBox* list_box, const NavMenuRecord& record) {
  for (int i = 0;; ++i) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(list_box, i);
    if (row == nullptr) return;
    const auto index = static_cast<std::size_t>(i);
    set_row_progress(row, index < record.progress.size() ? record.progress[index] : std::nullopt);
  }
}

void store_headers(GtkListBox* list_box, const std::vector<NavMenuRow>& rows) {
  std::vector<std::optional<std::string>> headers;
  headers.reserve(rows.size());
  for (const NavMenuRow& row : rows) headers.push_back(row.header);
  (void)structure_records().row_headers.insert(list_box, std::move(headers));
  gtk_list_box_invalidate_headers(list_box);
}

void set_row_label_text(GtkWidget* label, const std::string& text) {
  if (text != gtk_label_get_text(GTK_LABEL(label)))
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// Shows the title and badge of `row` in the decorated row's box that shows `shown`, when only
// those texts differ: a count that changes with every edit keeps the row's widgets and icons.
// False when the icons, tints or the badge's presence differ, or the box is not as filled.
bool patch_row_texts(GtkWidget* content, const NavMenuRow& shown, const NavMenuRow& row) {
  if (shown.leading_icon != row.leading_icon || shown.leading_tint != row.leading_tint ||
      shown.trailing_icon != row.trailing_icon || shown.trailing_tint != row.trailing_tint ||
      shown.badge.has_value() != row.badge.has_value()) {
    return false;
  }
  // Icons are pictures: the first label is the title, a badge the label right after it.
  GtkWidget* title = gtk_widget_get_first_child(content);
  while (title != nullptr && !GTK_IS_LABEL(title)) title = gtk_widget_get_next_sibling(title);
  if (title == nullptr) return false;
  GtkWidget* badge = row.badge ? gtk_widget_get_next_sibling(title) : nullptr;
  if (row.badge && (badge == nullptr || !GTK_IS_LABEL(badge))) return false;
  set_row_label_text(title, row.label);
  if (badge != nullptr) set_row_label_text(badge, *row.badge);
  return true;
}

// Changes an existing row to show `row`; false when it is missing or of the other shape (label
// or box). `shown` is what the row shows now, when known.
bool refill_row(GtkListBox* list_box, std::size_t index, const NavMenuRow& row,
                const NavMenuRow* shown) {
  GtkListBoxRow* list_row = gtk_list_box_get_row_at_index(list_box, static_cast<int>(index));
  if (list_row == nullptr) return false;
  GtkWidget* content = gtk_list_box_row_get_child(list_row);
  if (is_decorated(row) && GTK_IS_BOX(content)) {
    if (shown == nullptr || !patch_row_texts(content, *shown, row)) {
      while (GtkWidget* child = gtk_widget_get_first_child(content)) {
        gtk_box_remove(GTK_BOX(content), child);
      }
      fill_menu_row(content, row);
    }
  } else if (!is_decorated(row) && GTK_IS_LABEL(content)) {
    set_row_label_text(content, row.label);
  } else {
    return false;
  }
  set_row_menu(GTK_WIDGET(list_row), row.context_menu);
  name_menu_row(GTK_WIDGET(list_row), row);
  return true;
}

// Changes the existing rows, which show `shown`, to show `rows`; false as soon as a row is missing,
// left over or of the other shape.
bool refill_in_place(GtkListBox* list_box, const std::vector<NavMenuRow>& shown,
                     const std::vector<NavMenuRow>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!refill_row(list_box, i, rows[i], i < shown.size() ? &shown[i] : nullptr)) return false;
  }
  return gtk_list_box_get_row_at_index(list_box, static_cast<int>(rows.size())) == nullptr;
}

// Changes only the rows named; false when the list does not hold exactly the rows the menu
// showed, or a named row cannot be changed in place.
bool refill_changed(GtkListBox* list_box, const NavMenuRecord& record,
                    const std::vector<NavMenuRow>& rows, const std::vector<std::uint64_t>& changed) {
  if (record.rows.size() != rows.size()) return false;
  if (gtk_list_box_get_row_at_index(list_box, static_cast<int>(rows.size())) != nullptr) {
    return false;
  }
  std::vector<bool> named(rows.size(), false);
  for (std::uint64_t index : changed) {
    if (index >= rows.size()) return false;
    named[index] = true;
  }
  // A row left out must show what it showed; otherwise the list is not the one the menu knows.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!named[i] && !(record.rows[i] == rows[i])) return false;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (named[i] && !(record.rows[i] == rows[i]) &&
        !refill_row(list_box, i, rows[i], &record.rows[i])) {
      return false;
    }
  }
  return true;
}

// Tabs or a view stack around the menu follow its sections.
void offer_sections_of(const NavMenuRecord& record, GtkWidget* start) {
  (void)offer_menu_sections(
      start, MenuSections{record.node, record.keys, record.page_titles, record.page_icons});
}

}  // namespace

void fill_nav_menu_rows(GtkListBox* list_box, const std::vector<NavMenuRow>& rows) {
  while (GtkListBoxRow* old = gtk_list_box_get_row_at_index(list_box, 0)) {
    drop_row_menu(GTK_WIDGET(old));
    gtk_list_box_remove(list_box, GTK_WIDGET(old));
  }
  for (const NavMenuRow& row : rows) {
    GtkWidget* content = nullptr;
    if (is_decorated(row)) {
      content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      fill_menu_row(content, row);
    } else {
      content = row_label(row.label);
    }
    gtk_list_box_append(list_box, content);
    if (!row.context_menu.empty()) set_row_menu(gtk_widget_get_parent(content), row.context_menu);
    name_menu_row(gtk_widget_get_parent(content), row);
  }
  store_headers(list_box, rows);
}

GtkWidget* build_nav_menu(const qor_core::NavMenuProps& props, std::uint64_t node) {
  GtkWidget* list_box = gtk_list_box_new();
  gtk_widget_add_css_class(list_box, "navigation-sidebar");
  label_with_text_key(list_box, "qor_sidebar");
  gtk_widget_set_margin_top(list_box, 4);
  gtk_widget_set_margin_bottom(list_box, 4);
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_box), GTK_SELECTION_SINGLE);
  gtk_list_box_set_header_func(GTK_LIST_BOX(list_box), &update_header, list_box, nullptr);
  fill_nav_menu_rows(GTK_LIST_BOX(list_box), props.rows);

  auto record = std::make_shared<NavMenuRecord>();
  record->list_box = qor_core::GRef<GObject>::retain(G_OBJECT(list_box));
  record->node = node;
  record->keys = props.keys;
  record->rows = props.rows;
  record->page_titles = props.page_titles;
  record->page_icons = props.page_icons;
  record->movable = props.movable;
  record->sorted = props.sorted;
  record->flag = props.flag;
  *record->selected = props.selected;
  const auto open_row = [node, selected = record->selected](GtkListBoxRow* row) {
    const auto index = static_cast<std::uint64_t>(gtk_list_box_row_get_index(row));
    if (*selected == index) return;
    *selected = index;
    emit_event(node, qor_core::TreeEvent::Selected{index});
  };
  qor_core::connect(list_box, "row-selected",
                    [open_row, weak = std::weak_ptr<NavMenuRecord>(record)](GtkListBox* self,
                                                                            GtkListBoxRow* row) {
                      const std::shared_ptr<NavMenuRecord> held = weak.lock();
                      if (!held || *held->suppress || row == nullptr) return;
                      // The keyboard focus moving through the menu (Tab, Shift+Tab, the arrows)
                      // selects the row it reaches: that opens nothing, and the open section's
                      // row stays marked. Return or a click activates the row, which opens it.
                      if (in_key_turn(GTK_WIDGET(self))) {
                        select_row_quietly(self, *held, *held->selected);
                        return;
                      }
                      open_row(row);
                    });
  qor_core::connect(list_box, "realize", [](GtkWidget* self) {
    if (GtkRoot* root = gtk_widget_get_root(self)) watch_key_turns(GTK_WIDGET(root));
  });
  qor_core::connect(list_box, "row-activated",
                    [open_row, weak = std::weak_ptr<NavMenuRecord>(record)](GtkListBox* self,
                                                                            GtkListBoxRow* row) {
                      const std::shared_ptr<NavMenuRecord> held = weak.lock();
                      if (!held || *held->suppress) return;
                      open_row(row);
                      select_row_quietly(self, *held, *held->selected);
                    });
  if (props.selected) select_row_quietly(GTK_LIST_BOX(list_box), *record, props.selected);

  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list_box);
  (void)structure_records().nav_menus.insert(scrolled, std::move(record));
  return scrolled;
}

void select_nav_menu_row(GtkWidget* menu, std::optional<std::uint64_t> row) {
  std::optional<std::shared_ptr<NavMenuRecord>> record = structure_records().nav_menus.lookup(menu);
  if (!record) return;
  *(*record)->selected = row;
  select_row_quietly(GTK_LIST_BOX((*record)->list_box.get()), **record, row);
}

void update_nav_menu(GtkWidget* menu, const qor_core::NavMenuProps& content,
                     const std::optional<std::vector<std::uint64_t>>& changed_rows) {
  std::optional<std::shared_ptr<NavMenuRecord>> found = structure_records().nav_menus.lookup(menu);
  if (!found) return;
  NavMenuRecord& record = **found;
  auto* list_box = GTK_LIST_BOX(record.list_box.get());
  *record.suppress = true;
  if (changed_rows && refill_changed(list_box, record, content.rows, *changed_rows)) {
    // The headers are unchanged: a change of them is a change of structure.
  } else if (refill_in_place(list_box, record.rows, content.rows)) {
    store_headers(list_box, content.rows);
  } else {
    fill_nav_menu_rows(list_box, content.rows);
  }
  *record.suppress = false;
  // Whatever the menu now shows as selected was set here, not chosen: it reports nothing.
  *record.selected = content.selected;
  select_row_quietly(list_box, record, content.selected);
  record.keys = content.keys;
  record.rows = content.rows;
  record.page_titles = content.page_titles;
  record.page_icons = content.page_icons;
  record.movable = content.movable;
  record.sorted = content.sorted;
  record.flag = content.flag;
  show_progress(list_box, record);
  offer_sections_of(record, gtk_widget_get_parent(menu));
}

void set_nav_menu_shown(GtkWidget* menu, bool shown) {
  if (!structure_records().nav_menus.contains(menu)) return;
  if (static_cast<bool>(gtk_widget_get_visible(menu)) != shown) {
    gtk_widget_set_visible(menu, shown ? TRUE : FALSE);
  }
}

void set_nav_menu_progress(GtkWidget* menu, const qor_core::NavMenuProgress& progress) {
  std::optional<std::shared_ptr<NavMenuRecord>> found = structure_records().nav_menus.lookup(menu);
  if (!found) return;
  NavMenuRecord& record = **found;
  record.progress.clear();
  for (const qor_core::NavMenuProgress::Row& row : progress.rows) {
    if (row.position >= record.rows.size()) continue;
    const auto position = static_cast<std::size_t>(row.position);
    if (record.progress.size() <= position) record.progress.resize(position + 1);
    record.progress[position] = row.fraction;
  }
  show_progress(GTK_LIST_BOX(record.list_box.get()), record);
}

void offer_attached_menu(GtkWidget* parent, GtkWidget* child) {
  std::optional<std::shared_ptr<NavMenuRecord>> found = structure_records().nav_menus.lookup(child);
  if (found) offer_sections_of(**found, parent);
}

}  // namespace qor_toolkit_gtk
