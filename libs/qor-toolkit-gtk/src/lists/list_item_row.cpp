// The standard row of a "qor.list_item" node: leading image, title and subtitle, detail text and
// check mark, refilled from the row's record when one of its options changes.
#include <adwaita.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/backend_lookups.hpp"
#include "images/icons.hpp"
#include "lists/list_item_names.hpp"
#include "lists/list_views.hpp"
#include "lists/row_height_cache.hpp"
#include "lists/row_remeasure.hpp"
#include "qor/overloaded.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_props.hpp"
#include "vector/assets.hpp"
#include "widgets/style_generation.hpp"

namespace qor_toolkit_gtk {
namespace {

// A row's widgets (owned by the row box) and the props they show. The leading place remembers
// the icon and the tint it shows, so an update of anything else leaves its image alone; that
// image is the row grid's first child.
struct ListItemRow {
  qor_core::ListItemProps props;
  GtkWidget* box = nullptr;
  GtkWidget* title = nullptr;
  GtkWidget* subtitle = nullptr;
  GtkWidget* detail = nullptr;
  GtkWidget* check = nullptr;
  std::optional<qor_core::ListItemIcon> shown_icon;
  GtkWidget* icon = nullptr;  // the image of `shown_icon`, when it has one
  std::optional<qor_core::Rgba> shown_tint;
  GtkWidget* swatch = nullptr;  // the image of `shown_tint`, when shown
  std::string accessible_label;
  bool told_checked = false;
  bool told = false;  // the accessible label and state were set once
  // Each label's fonts as the height key spells them, and the serial of the label's Pango
  // context they were read at: GTK changes that context (and so its serial) when the label's
  // style, fonts or resolution change, so an unchanged serial leaves the fonts as they were.
  struct SeenFonts {
    guint serial = 0;
    std::string key;
  };
  std::array<SeenFonts, 3> fonts;  // title, subtitle, detail
};
using SharedRow = std::shared_ptr<ListItemRow>;

// Swatch textures by tint: a list shows a few tints over many rows, and every row of one tint
// shows the same texture. The oldest goes once kMostSwatches are kept.
struct SwatchTexture {
  qor_core::Rgba tint;
  qor_core::GRef<GdkTexture> texture;
};
constexpr std::size_t kMostSwatches = 32;

struct ListItemRegistry {
  qor_contract::ObjectRecords<SharedRow> rows{"qor-backend-list-item-rows",
                                              qor_contract::OnUnmount::keep};
  std::vector<SwatchTexture> swatches;  // oldest first
  // While names are held back: how many holds are open, and the row boxes whose names wait.
  int names_held = 0;
  std::vector<qor_core::GWeak<GtkWidget>> names_waiting;
  ListItemNameObserver name_observer;
};
thread_local constinit qor::ThreadSlot<ListItemRegistry> t_list_items{"list item rows"};

using qor::Overloaded;

constexpr int kSwatchDrawn = 48;
constexpr int kSwatchShown = 12;

// The built-in symbol drawn from its SVG document at 40 x 40, in the grey of the style.
GtkWidget* symbol_image(std::uint8_t symbol) {
  if (symbol >= qor_core::kSymbolCount) return nullptr;
  const std::optional<std::filesystem::path> path =
      write_symbol_svg(static_cast<qor_core::Symbol>(symbol));
  if (!path) return nullptr;
  const auto drawn = qor_core::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file_at_scale(path->c_str(), 40, 40, TRUE, nullptr));
  if (!drawn) return nullptr;
  const auto with_alpha =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(drawn.get(), FALSE, 0, 0, 0));
  GdkPixbuf* pixbuf = with_alpha.get();
  const guchar grey = adw_style_manager_get_dark(adw_style_manager_get_default()) ? 255 : 26;
  const int rows = gdk_pixbuf_get_height(pixbuf);
  const int columns = gdk_pixbuf_get_width(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      guchar* pixel = pixels + y * stride + x * 4;
      pixel[0] = pixel[1] = pixel[2] = grey;
    }
  }
  const auto texture = qor_core::GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf));
  GtkWidget* image = gtk_image_new_from_paintable(GDK_PAINTABLE(texture.get()));
  gtk_image_set_pixel_size(GTK_IMAGE(image), 20);
  return image;
}

qor_core::GRef<GtkWidget> icon_image(const qor_core::ListItemIcon& icon) {
  using qor_core::GRef;
  if (const auto* symbol = std::get_if<std::uint8_t>(&icon)) {
    const std::optional<std::string_view> found = symbol_icon_name(*symbol);
    if (!found) return GRef<GtkWidget>::retain(symbol_image(*symbol));
    return GRef<GtkWidget>::retain(gtk_image_new_from_icon_name(std::string(*found).c_str()));
  }
  return named_icon_image(std::get<std::string>(icon), std::nullopt).value_or(GRef<GtkWidget>());
}

// A round swatch of `tint`, for a row without an icon: the tint is then the row's leading
// colour. Drawn at four times its shown size, with a softened edge.
qor_core::GRef<GdkTexture> draw_swatch(const qor_core::Rgba& tint) {
  const auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSwatchDrawn, kSwatchDrawn));
  if (!pixbuf) return {};
  const auto byte = [](double value) {
    return static_cast<guchar>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
  };
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const double radius = kSwatchDrawn / 2.0;
  for (int y = 0; y < kSwatchDrawn; ++y) {
    for (int x = 0; x < kSwatchDrawn; ++x) {
      const double distance = std::hypot(x + 0.5 - radius, y + 0.5 - radius);
      const double cover = std::clamp(radius - distance, 0.0, 1.0);
      guchar* pixel = pixels + y * stride + x * 4;
      pixel[0] = byte(tint.red);
      pixel[1] = byte(tint.green);
      pixel[2] = byte(tint.blue);
      pixel[3] = byte(cover * tint.alpha);
    }
  }
  return qor_core::GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf.get()));
}

// The swatch texture of `tint`, drawn at its first use on this thread.
qor_core::GRef<GdkTexture> swatch_texture(const qor_core::Rgba& tint) {
  std::vector<SwatchTexture>& swatches = t_list_items.get().swatches;
  const auto found = std::find_if(swatches.begin(), swatches.end(),
                                  [&](const SwatchTexture& kept) { return kept.tint == tint; });
  if (found != swatches.end()) return found->texture;
  qor_core::GRef<GdkTexture> texture = draw_swatch(tint);
  if (!texture) return {};
  if (swatches.size() >= kMostSwatches) swatches.erase(swatches.begin());
  swatches.push_back({tint, texture});
  return texture;
}

void remove_leading_part(GtkWidget* box, GtkWidget*& part) {
  if (part != nullptr) gtk_grid_remove(GTK_GRID(box), std::exchange(part, nullptr));
}

// The leading image at the start of the row, over both text lines.
void put_leading(GtkWidget* box, GtkWidget* image) {
  gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
  gtk_grid_attach(GTK_GRID(box), image, 0, 0, 1, 2);
  gtk_widget_insert_after(image, box, nullptr);
}

// The icon's image, or else the tint's swatch, at the start of the row, each made again only when
// what it shows changes.
void show_leading(ListItemRow& row) {
  const qor_core::ListItemProps& props = row.props;
  if (row.shown_icon != props.icon) {
    remove_leading_part(row.box, row.icon);
    row.shown_icon = props.icon;
    if (const qor_core::GRef<GtkWidget> image =
            props.icon ? icon_image(*props.icon) : qor_core::GRef<GtkWidget>()) {
      gtk_image_set_pixel_size(GTK_IMAGE(image.get()), 16);
      put_leading(row.box, image.get());
      row.icon = image.get();
    }
  }
  const std::optional<qor_core::Rgba> tint =
      row.icon == nullptr && props.has_tint != 0 ? std::optional(props.tint) : std::nullopt;
  if (row.shown_tint != tint) {
    row.shown_tint = tint;
    const qor_core::GRef<GdkTexture> texture =
        tint ? swatch_texture(*tint) : qor_core::GRef<GdkTexture>();
    if (!texture) {
      remove_leading_part(row.box, row.swatch);
    } else if (row.swatch != nullptr) {
      gtk_image_set_from_paintable(GTK_IMAGE(row.swatch), GDK_PAINTABLE(texture.get()));
    } else {
      row.swatch = gtk_image_new_from_paintable(GDK_PAINTABLE(texture.get()));
      gtk_image_set_pixel_size(GTK_IMAGE(row.swatch), kSwatchShown);
      put_leading(row.box, row.swatch);
    }
  }
}

void show_text(GtkWidget* label, const std::string& text, bool hide_empty) {
  if (text != gtk_label_get_text(GTK_LABEL(label)))
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
  if (hide_empty) gtk_widget_set_visible(label, !text.empty());
}

// An inset as a margin: whole pixels, none for a NaN, an infinity or a value below zero, and at
// most a size no screen has (a margin is an int).
int inset_margin(double inset) {
  constexpr double kLargest = 10000.0;
  if (!std::isfinite(inset) || inset <= 0.0) return 0;
  return static_cast<int>(std::lround(std::fmin(inset, kLargest)));
}

// The row of a list view or list box that holds `box` (the box itself, or an ancestor a few
// levels up); none outside a list.
GtkWidget* enclosing_list_row(GtkWidget* box) {
  constexpr int kLevels = 4;
  GtkWidget* at = box;
  for (int level = 0; level < kLevels && at != nullptr; ++level) {
    GtkWidget* parent = gtk_widget_get_parent(at);
    if (parent != nullptr && (GTK_IS_LIST_VIEW(parent) || GTK_IS_LIST_BOX(parent))) return at;
    at = parent;
  }
  return nullptr;
}

// The item's name and done state on the box and on the list's row around it: the row is what
// takes the keyboard focus, so it is what a screen reader reads as the user moves through the
// list.
void announce_list_item(GtkWidget* box, const ListItemRow& row) {
  const ListItemNameObserver observer = t_list_items.get().name_observer;
  for (GtkWidget* widget : {box, enclosing_list_row(box)}) {
    if (widget == nullptr) continue;
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   row.accessible_label.c_str(), -1);
    if (observer) (*observer)(widget, row.accessible_label);
    // Checked, not selected: a screen reader must tell a done row from the one the list selects.
    gtk_accessible_update_state(
        GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_CHECKED,
        row.props.check_mark ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  }
}

void apply_insets(GtkWidget* box, const ListItemRow& row) {
  const qor_core::ListItemInsets& insets = row.props.insets;
  gtk_widget_set_margin_top(box, inset_margin(insets.top));
  gtk_widget_set_margin_bottom(box, inset_margin(insets.bottom));
  gtk_widget_set_margin_start(box, inset_margin(insets.leading));
  gtk_widget_set_margin_end(box, inset_margin(insets.trailing));
}

// The accessible label and checked state follow the texts and the check mark.
void tell_changes(GtkWidget* box, ListItemRow& row) {
  ListItemRegistry& registry = t_list_items.get();
  if (registry.names_held > 0) {
    registry.names_waiting.emplace_back(box);
    return;
  }
  const bool checked = row.props.check_mark;
  // Told only when they change: a rebind updates each prop in turn, and every accessible change
  // reaches the accessibility bus.
  std::string label = list_item_label(row.props.title, row.props.subtitle, row.props.detail);
  if (row.told && label == row.accessible_label && checked == row.told_checked) return;
  row.accessible_label = std::move(label);
  row.told_checked = checked;
  row.told = true;
  announce_list_item(box, row);
}

void apply_list_item_props(GtkWidget* box, ListItemRow& row) {
  show_leading(row);
  apply_insets(box, row);
  show_text(row.title, row.props.title, false);
  show_text(row.subtitle, row.props.subtitle, true);
  show_text(row.detail, row.props.detail, true);
  gtk_widget_set_visible(row.check, row.props.check_mark);
  tell_changes(box, row);
}

GtkWidget* ellipsized_label() {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  return label;
}

void tell_waiting_names(ListItemRegistry& registry) {
  std::vector<qor_core::GWeak<GtkWidget>> waiting = std::exchange(registry.names_waiting, {});
  for (const qor_core::GWeak<GtkWidget>& held : waiting) {
    const qor_core::GRef<GtkWidget> box = held.lock();
    if (!box) continue;
    // A row updated several times waits once: the first of its entries tells it, the rest find
    // nothing new.
    if (const std::optional<SharedRow> found = registry.rows.lookup(box.get())) {
      tell_changes(box.get(), **found);
    }
  }
}

}  // namespace

ListItemNamesHeld::ListItemNamesHeld() { ++t_list_items.get().names_held; }

ListItemNamesHeld::~ListItemNamesHeld() {
  ListItemRegistry* registry = t_list_items.peek();
  if (registry == nullptr || --registry->names_held > 0) return;
  qor::ffi_guard([&] { tell_waiting_names(*registry); });
}

void observe_list_item_names(ListItemNameObserver observer) {
  ListItemNameObserver old = std::exchange(t_list_items.get().name_observer, std::move(observer));
}

std::string list_item_label(std::string_view title, std::string_view subtitle,
                            std::string_view detail) {
  std::string label;
  for (std::string_view text : {title, subtitle, detail}) {
    if (text.empty()) continue;
    if (!label.empty()) label += ", ";
    label += text;
  }
  return label;
}

GtkWidget* build_list_item(qor::AnyRef props) {
  const auto* p = props.get_if<qor_core::ListItemProps>();
  if (p == nullptr) return nullptr;
  auto row = std::make_shared<ListItemRow>();
  row->props = *p;
  // One grid, so a row holds no boxes (a list restyles and lays out every widget of every row):
  // columns for the leading image, the title over the subtitle, the detail and the check mark,
  // each centred on the two lines, and the lines centred on the row. The gap above the subtitle
  // is its own margin: a row spacing would stay when the subtitle is hidden, as the parts
  // spanning both lines keep the second line.
  GtkWidget* box = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(box), 12);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  row->box = box;
  row->title = ellipsized_label();
  gtk_widget_set_hexpand(row->title, TRUE);
  row->subtitle = ellipsized_label();
  gtk_widget_add_css_class(row->subtitle, "dim-label");
  gtk_widget_add_css_class(row->subtitle, "caption");
  gtk_widget_set_margin_top(row->subtitle, 2);
  row->detail = gtk_label_new(nullptr);
  gtk_widget_add_css_class(row->detail, "dim-label");
  gtk_widget_add_css_class(row->detail, "numeric");
  row->check = gtk_image_new_from_icon_name("object-select-symbolic");
  gtk_widget_add_css_class(row->check, "accent");
  gtk_grid_attach(GTK_GRID(box), row->title, 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(box), row->subtitle, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(box), row->detail, 2, 0, 1, 2);
  gtk_grid_attach(GTK_GRID(box), row->check, 3, 0, 1, 2);
  t_list_items.get().rows.insert(box, row);
  apply_list_item_props(box, *row);
  // Built before it joins its list: the list's row takes the name once the box is in it (or,
  // built while names are held back, as they are told). A list hands a row it moves to a row
  // widget it makes anew, cell and box as they were (not bound again): that row takes the name as
  // the box comes into the window with it.
  qor_core::connect(box, "notify::root", [](GtkWidget* self, GParamSpec*) {
    if (gtk_widget_get_root(self) == nullptr) return;
    const std::optional<SharedRow> found = t_list_items.get().rows.lookup(self);
    if (found && (*found)->told) announce_list_item(self, **found);
  });
  return box;
}

bool update_list_item(GtkWidget* box, const qor_core::ListItemUpdate& update) {
  const std::optional<SharedRow> found = t_list_items.get().rows.lookup(box);
  if (!found) return false;
  ListItemRow& row = **found;
  qor_core::ListItemProps& props = row.props;
  // Only the part an option shows changes: a row bound again updates its options one by one.
  using U = qor_core::ListItemUpdate;
  std::visit(Overloaded{
                 [&](const U::TintColor& u) {
                   props.has_tint = 1;
                   props.tint = u.color;
                   show_leading(row);
                 },
                 [&](const U::Title& u) {
                   props.title = u.text;
                   show_text(row.title, props.title, false);
                 },
                 [&](const U::Subtitle& u) {
                   props.subtitle = u.text;
                   show_text(row.subtitle, props.subtitle, true);
                 },
                 [&](const U::Detail& u) {
                   props.detail = u.text;
                   show_text(row.detail, props.detail, true);
                 },
                 [&](const U::Icon& u) {
                   props.icon = u.icon;
                   show_leading(row);
                 },
                 [&](const U::CheckMark& u) {
                   props.check_mark = u.checked;
                   gtk_widget_set_visible(row.check, props.check_mark);
                 },
                 [&](const U::Accessory& u) {
                   const auto* text = std::get_if<std::string>(&u.accessory);
                   props.detail = text != nullptr ? *text : std::string();
                   props.check_mark = text == nullptr && std::get<bool>(u.accessory);
                   show_text(row.detail, props.detail, true);
                   gtk_widget_set_visible(row.check, props.check_mark);
                 },
                 [&](const U::Insets& u) {
                   props.insets = u.insets;
                   apply_insets(box, row);
                 },
             },
             update.change);
  tell_changes(box, row);
  return true;
}

namespace {

void append_field(std::string& key, std::string_view field) {
  key += std::to_string(field.size());
  key += ':';
  key += field;
}

// Appends a line of text as its height follows it: printable ASCII, which the label's own font
// draws on one line, is as high as any other such text, so rows that show different names share
// one measured height; other text (another script, an emoji, a line break) is kept as it is.
void append_line_field(std::string& key, std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c <= 0x7e;
  });
  if (plain) {
    key += "a;";
  } else {
    append_field(key, text);
  }
}

// Appends the font a label is shown in, as its layout would use it; "-" for a hidden label,
// which takes no room (and has no layout to read it from). Read again only once the label's
// context has changed since `seen` was filled: a row measured at every bind reads it once.
void append_font(RowHeightKey& key, GtkWidget* label, ListItemRow::SeenFonts& seen) {
  if (!gtk_widget_get_visible(label)) {
    key.fonts += "-;";
    return;
  }
  PangoContext* context = gtk_widget_get_pango_context(label);
  const guint serial = pango_context_get_serial(context);
  if (seen.key.empty() || seen.serial != serial) {
    const PangoFontDescription* font = pango_context_get_font_description(context);
    const qor_core::GOwned<gchar> described(
        font != nullptr ? pango_font_description_to_string(font) : g_strdup(""));
    seen.key = described.get();
    seen.serial = serial;
  }
  key.fonts += seen.key;
  key.fonts += ';';
}

// Everything a row's height at `for_width` follows; none for a row that is not shown.
std::optional<RowHeightKey> height_key(GtkWidget* box, int for_width) {
  if (!gtk_widget_get_visible(box)) return std::nullopt;
  const std::optional<SharedRow> found = t_list_items.get().rows.lookup(box);
  if (!found) return std::nullopt;
  ListItemRow& row = **found;
  const qor_core::ListItemProps& props = row.props;
  RowHeightKey key;
  key.kind = RowKind::ListItem;
  key.width = for_width;
  key.scale_factor = gtk_widget_get_scale_factor(box);
  key.style_generation = style_generation();
  std::string& shows = key.shows;
  append_line_field(shows, props.title);
  append_line_field(shows, props.subtitle);
  append_line_field(shows, props.detail);
  if (props.icon) {
    if (const auto* symbol = std::get_if<std::uint8_t>(&*props.icon)) {
      shows += 's' + std::to_string(*symbol);
    } else {
      shows += 'n';
      append_field(shows, std::get<std::string>(*props.icon));
    }
  }
  shows += props.has_tint != 0 ? 't' : '-';
  shows += props.check_mark ? 'c' : '-';
  const qor_core::ListItemInsets& insets = props.insets;
  for (const double inset : {insets.top, insets.leading, insets.bottom, insets.trailing}) {
    shows += std::to_string(inset_margin(inset));
    shows += ',';
  }
  append_font(key, row.title, row.fonts[0]);
  append_font(key, row.subtitle, row.fonts[1]);
  append_font(key, row.detail, row.fonts[2]);
  // The title is shown even when empty: its context holds what all three texts are drawn with.
  PangoContext* context = gtk_widget_get_pango_context(row.title);
  key.text_scale = std::lround(pango_cairo_context_get_resolution(context) * 100.0);
  const char* language = pango_language_to_string(pango_context_get_language(context));
  key.language = language != nullptr ? language : "";
  return key;
}

}  // namespace

double list_item_height(GtkWidget* box, int for_width, const std::function<double()>& measure) {
  RowHeightCache* cache = row_height_cache_of(box);
  if (cache == nullptr) return measure();
  const std::optional<RowHeightKey> key = height_key(box, for_width);
  if (!key) return measure();
  follow_style_for_rows();
  return cache->height(*key, measure);
}

std::optional<std::string> list_item_accessible_label(GtkWidget* row) {
  const std::optional<SharedRow> found = t_list_items.get().rows.lookup(row);
  if (!found) return std::nullopt;
  return (*found)->accessible_label;
}

std::size_t list_item_record_count() {
  const ListItemRegistry* registry = t_list_items.peek();
  return registry != nullptr ? registry->rows.size() : 0;
}

void forget_list_widget(GtkWidget* widget) {
  if (ListItemRegistry* registry = t_list_items.peek()) (void)registry->rows.remove(widget);
}

}  // namespace qor_toolkit_gtk
