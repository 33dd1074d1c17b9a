// The About information in the toolkit's about window, over the active window.
#include <adwaita.h>

#include <optional>
#include <string>
#include <vector>

#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/text.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/toolkit_texts.hpp"
#include "settings_gtk/about_text.hpp"

namespace qor_piece_settings {
namespace {

// The active visible window, else the first visible one; none without a visible window.
GtkWindow* about_parent() {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* first = nullptr;
  const guint count = g_list_model_get_n_items(toplevels);
  for (guint i = 0; i < count; ++i) {
    auto item = qor_core::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (!GTK_IS_WINDOW(item.get()) || !gtk_widget_is_visible(GTK_WIDGET(item.get()))) continue;
    GtkWindow* window = GTK_WINDOW(item.get());
    if (gtk_window_is_active(window)) return window;
    if (first == nullptr) first = window;
  }
  return first;
}

void label(GtkAccessible* accessible, const std::string& text) {
  gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

void label(GtkWidget* widget, const std::string& text) { label(GTK_ACCESSIBLE(widget), text); }

// Whether `button` shows its text with a mnemonic: the button is read by its text, with the
// underscore, and then by the label inside, which the mnemonic ties to it.
bool shows_mnemonic(GtkButton* button) {
  return gtk_button_get_label(button) != nullptr && gtk_button_get_use_underline(button);
}

// The title a page of the window shows in its header, or null when it shows none.
const char* page_title(GtkWidget* page) {
  if (ADW_IS_WINDOW_TITLE(page)) return adw_window_title_get_title(ADW_WINDOW_TITLE(page));
  for (GtkWidget* child = gtk_widget_get_first_child(page); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (const char* title = page_title(child)) return title;
  }
  return nullptr;
}

struct AboutParts {
  std::optional<std::string> version;
  std::string window_title;
};

// The window's parts that show no text of their own as a screen reader reads them, which would be
// read by their class names: the button showing the version (which holds the focus as the window
// opens) is read as the version, each list of rows by its group's title, else as links; a
// sub-page's back button as Back, its text and what holds it by the page's title, a button with
// a mnemonic by its text once, without the underscore. The containers around them are named
// rather than left out: in GTK 4.8 what is left out takes its children with it.
void name_unlabelled_parts(GtkWidget* top, const AboutParts& parts, const char* title) {
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    const char* child_title = title;
    if (GTK_IS_STACK(top) || ADW_IS_LEAFLET(top)) {
      // Each page is read by the title it shows, a page showing none by the window's.
      const char* shown = page_title(child);
      child_title = shown != nullptr && *shown != '\0' ? shown : parts.window_title.c_str();
      if (GTK_IS_STACK(top)) {
        label(GTK_ACCESSIBLE(gtk_stack_get_page(GTK_STACK(top), child)), child_title);
      }
    }
    if (GTK_IS_BUTTON(child) && gtk_widget_has_css_class(child, "app-version") && parts.version) {
      label(child,
            qor_localization::localize_key(qor_localization::locale_signal().get_untracked(),
                                           "qor_about_version", {{"version", *parts.version}}));
    } else if (GTK_IS_BUTTON(child) && shows_mnemonic(GTK_BUTTON(child))) {
      // Read by the text inside alone, once and without the underscore.
      gtk_accessible_reset_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL);
    } else if (GTK_IS_BUTTON(child) && GTK_IS_IMAGE(gtk_button_get_child(GTK_BUTTON(child))) &&
               gtk_widget_get_ancestor(child, GTK_TYPE_WINDOW_CONTROLS) == nullptr) {
      qor_toolkit_gtk::label_with_text_key(child, "qor_back");  // a sub-page's way back
    } else if (GTK_IS_LIST_BOX(child)) {
      // A list under a titled group is read by the title.
      GtkWidget* group = gtk_widget_get_ancestor(child, ADW_TYPE_PREFERENCES_GROUP);
      const char* group_title = group != nullptr
                                    ? adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(group))
                                    : nullptr;
      label(child, group_title != nullptr && *group_title != '\0'
                       ? std::string(group_title)
                       : qor_localization::tr("qor_about_links"));
    } else if (ADW_IS_WINDOW_TITLE(child) || GTK_IS_TEXT_VIEW(child) ||
               ADW_IS_CLAMP_SCROLLABLE(child)) {
      label(child, child_title);
    } else if (GTK_IS_ACTION_BAR(child)) {
      qor_toolkit_gtk::label_with_text_key(child, "qor_toolbar");
    } else if (ADW_IS_LEAFLET(child)) {
      qor_toolkit_gtk::label_with_text_key(child, "qor_content");  // the window's pages
    }
    name_unlabelled_parts(child, parts, child_title);
  }
}

}  // namespace

std::vector<std::string> detail::acknowledgement_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = qor::trim_ws(text.substr(start, end - start));
    if (!line.empty()) names.push_back(std::move(line));
    start = end + 1;
  }
  return names;
}

std::optional<std::string> detail::about_version_text(const AboutInfo& about) {
  std::optional<std::string> version = about.version;
  if (!version) {
    if (std::optional<qor_core::AppDescription> main = qor_core::main_window_description()) {
      version = main->version;
    }
  }
  if (!version) return std::nullopt;
  if (about.build && !about.build->empty()) return *version + " (" + *about.build + ")";
  return version;
}

void present_about_dialog(const SharedPreferences& prefs) {
  if (!prefs || !prefs->about) return;
  if (gdk_display_get_default() == nullptr) {
    qor::log(qor::Level::Warn, "qor_piece_settings",
             "qor-piece-settings: no display for the about window");
    return;
  }
  const AboutInfo& about = *prefs->about;
  AdwAboutWindow* window = ADW_ABOUT_WINDOW(adw_about_window_new());
  const std::string name = about.name ? about.name->read_untracked() : application_name();
  adw_about_window_set_application_name(window, name.c_str());
  const std::optional<std::string> version = detail::about_version_text(about);
  if (version) adw_about_window_set_version(window, version->c_str());
  if (about.tagline) adw_about_window_set_comments(window, about.tagline->read_untracked().c_str());
  if (about.copyright) {
    adw_about_window_set_copyright(window, about.copyright->read_untracked().c_str());
  }
  if (std::optional<std::string> icon = qor::env_text("QOR_ICON_NAME"); icon && !icon->empty()) {
    adw_about_window_set_application_icon(window, icon->c_str());
  } else if (const char* shared = gtk_window_get_default_icon_name()) {
    // The application's own icon, which its windows show.
    adw_about_window_set_application_icon(window, shared);
  }
  const std::string website = qor_localization::tr("qor_about_website");
  for (const AboutLink& link : about.links) {
    const std::string label = link.label.read_untracked();
    if (label == website) {
      adw_about_window_set_website(window, link.target.c_str());
    } else {
      adw_about_window_add_link(window, label.c_str(), link.target.c_str());
    }
  }
  if (about.privacy) {
    adw_about_window_add_link(window, qor_localization::tr("qor_about_privacy").c_str(),
                              about.privacy->c_str());
  }
  if (about.acknowledgements) {
    const std::vector<std::string> names =
        detail::acknowledgement_names(about.acknowledgements->read_untracked());
    if (!names.empty()) {
      std::vector<const char*> texts;
      for (const std::string& entry : names) texts.push_back(entry.c_str());
      texts.push_back(nullptr);
      adw_about_window_add_acknowledgement_section(
          window, qor_localization::tr("qor_about_acknowledgements").c_str(), texts.data());
    }
  }
  if (about.licenses) {
    adw_about_window_add_legal_section(window, qor_localization::tr("qor_about_licenses").c_str(),
                                       nullptr, GTK_LICENSE_CUSTOM,
                                       about.licenses->read_untracked().c_str());
  }
  if (GtkWindow* parent = about_parent()) {
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  }
  // Opened anew each time, so in the language of the moment.
  qor_toolkit_gtk::show_toolkit_texts_in_framework_language(GTK_WIDGET(window));
  const char* title = gtk_window_get_title(GTK_WINDOW(window));
  const AboutParts parts{version, title != nullptr ? title : ""};
  if (qor_toolkit_gtk::unnamed_widgets_read_by_class()) {
    name_unlabelled_parts(GTK_WIDGET(window), parts, parts.window_title.c_str());
  }
  qor_toolkit_gtk::name_decorations_under(GTK_WIDGET(window));
  // GTK keeps the window while it is open.
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace qor_piece_settings
