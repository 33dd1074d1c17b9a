// The toolkit's own texts shown from the framework's catalog. Each is found by the text the
// toolkit's catalog gives it in the process's language (the same call the toolkit made), compared
// without mnemonic underscores.
#include "qor_toolkit_gtk/toolkit_texts.hpp"

#include <adwaita.h>

#include <array>
#include <string>
#include <string_view>

#include "qor_localization/localization.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_toolkit_gtk {
namespace {

struct ToolkitText {
  const char* domain;  // the toolkit's catalog
  const char* message;
  const char* key;  // the framework's
};

constexpr std::array<ToolkitText, 8> kToolkitTexts = {{
    {"libadwaita", "About", "qor_about"},
    {"libadwaita", "_Website", "qor_about_website"},
    // The About window's row and its page, shown or not.
    {"libadwaita", "Acknowledgements", "qor_about_acknowledgements"},
    {"libadwaita", "Back", "qor_back"},
    {"libadwaita", "Search", "qor_search"},
    {"gtk40", "Search", "qor_search"},
    // A preferences window's search that finds nothing.
    {"libadwaita", "No Results Found", "qor_no_results"},
    {"libadwaita", "Try a different search.", "qor_try_other_search"},
}};

// Where on a widget a text sits.
enum class TextPlace : std::uint8_t {
  WindowTitle = 0,
  RowTitle = 1,
  Label = 2,
  Tooltip = 3,
  PageTitle = 4,  // a page's title in its header bar, which names the page where it is read
};

constexpr std::array<const char*, 5> kPlaceMarks = {
    "qor-toolkit-text-window-title", "qor-toolkit-text-row-title", "qor-toolkit-text-label",
    "qor-toolkit-text-tooltip", "qor-toolkit-text-page-title"};

const char* place_mark(TextPlace place) { return kPlaceMarks[static_cast<std::size_t>(place)]; }

std::string without_underscores(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (c != '_') plain.push_back(c);
  }
  return plain;
}

// The framework's key of a text the toolkit shows; null when the text is not one of them.
const ToolkitText* toolkit_text(const char* shown) {
  if (shown == nullptr || *shown == '\0') return nullptr;
  const std::string plain = without_underscores(shown);
  for (const ToolkitText& text : kToolkitTexts) {
    if (plain == without_underscores(g_dgettext(text.domain, text.message))) return &text;
  }
  return nullptr;
}

std::string framework_text(std::string_view key) {
  // Read untracked: a widget built inside an effect must not tie it to the language.
  return qor_reactive::untracked([&] { return qor_localization::tr(key); });
}

void write_text(GtkWidget* widget, TextPlace place, const std::string& text) {
  switch (place) {
    case TextPlace::WindowTitle:
      gtk_window_set_title(GTK_WINDOW(widget), text.c_str());
      break;
    case TextPlace::RowTitle:
      adw_preferences_row_set_title(ADW_PREFERENCES_ROW(widget), text.c_str());
      break;
    case TextPlace::Label:
      gtk_label_set_text(GTK_LABEL(widget), text.c_str());
      break;
    case TextPlace::Tooltip:
      gtk_widget_set_tooltip_text(widget, text.c_str());
      break;
    case TextPlace::PageTitle:
      adw_window_title_set_title(ADW_WINDOW_TITLE(widget), text.c_str());
      break;
  }
}

void replace_if_known(GtkWidget* widget, TextPlace place, const char* shown) {
  const ToolkitText* found = toolkit_text(shown);
  if (found == nullptr) return;
  g_object_set_data(G_OBJECT(widget), place_mark(place), const_cast<char*>(found->key));
  write_text(widget, place, framework_text(found->key));
}

void replace_under(GtkWidget* widget) {
  if (GTK_IS_WINDOW(widget)) {
    replace_if_known(widget, TextPlace::WindowTitle, gtk_window_get_title(GTK_WINDOW(widget)));
  }
  if (ADW_IS_PREFERENCES_ROW(widget)) {
    replace_if_known(widget, TextPlace::RowTitle,
                     adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget)));
  } else if (ADW_IS_WINDOW_TITLE(widget)) {
    replace_if_known(widget, TextPlace::PageTitle,
                     adw_window_title_get_title(ADW_WINDOW_TITLE(widget)));
  } else if (GTK_IS_LABEL(widget) &&
             gtk_widget_get_ancestor(widget, ADW_TYPE_PREFERENCES_ROW) == nullptr &&
             gtk_widget_get_ancestor(widget, ADW_TYPE_WINDOW_TITLE) == nullptr) {
    // A row's title label follows the row's title, a page title's label the page title.
    replace_if_known(widget, TextPlace::Label, gtk_label_get_text(GTK_LABEL(widget)));
  }
  replace_if_known(widget, TextPlace::Tooltip, gtk_widget_get_tooltip_text(widget));
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    replace_under(child);
  }
}

void refresh_under(GtkWidget* widget) {
  for (const TextPlace place : {TextPlace::WindowTitle, TextPlace::RowTitle, TextPlace::Label,
                                TextPlace::Tooltip, TextPlace::PageTitle}) {
    const auto* key =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), place_mark(place)));
    if (key != nullptr) write_text(widget, place, framework_text(key));
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    refresh_under(child);
  }
}

}  // namespace

void show_toolkit_texts_in_framework_language(GtkWidget* top) {
  if (top != nullptr) replace_under(top);
}

void refresh_toolkit_texts(GtkWidget* top) {
  if (top != nullptr) refresh_under(top);
}

}  // namespace qor_toolkit_gtk
