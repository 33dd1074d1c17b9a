// The in-window settings: a navigation stack whose root page lists the About row and the
// sections (or the one visible section's groups), and which opens section pages and the About
// page by route.
#include <string>
#include <utility>
#include <vector>

#include "qor_core/font.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/image/image.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/nav/nav_stack.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"

namespace qor_piece_settings {
namespace {

using qor_core::AnyPiece;
using qor_core::TextStyleKind;
using qor_pieces::CrossAlignment;
using qor_pieces::Label;

// done_item finds the window to close by this key, so it must equal the key the window is opened
// under.
constexpr std::string_view kPreferencesWindowKey = "qor.preferences";
constexpr std::string_view kStackRowChevron = "›";  // U+203A
constexpr double kAboutIconSide = 48;
constexpr double kAboutIconRadius = 10;
constexpr double kRootPadding = 16;

Label stack_text_label(TextSource text, TextStyleKind style) {
  return Label(std::move(text)).font(qor_core::Font::preset(style));
}

// The row at the top of the root page that opens the About page.
AnyPiece about_row(const SharedPreferences& prefs) {
  // The caller must have checked that the About record is set, as root_children does.
  const AboutInfo& about = *prefs->about;
  // Without an icon an empty container comes first. It has no fixed frame, unlike the spacer in
  // section_icon, so the texts move towards the edge.
  AnyPiece icon = about.icon
                      ? qor_pieces::Image(qor_core::ImageSource{qor_core::ImageName{*about.icon}})
                            .frame({kAboutIconSide, kAboutIconSide})
                            .corner_radius(kAboutIconRadius)
                            .into_any()
                      : empty_container();
  std::vector<AnyPiece> lines;
  // The name line is always there, from the record or else from the application; the version line
  // is added only when there is a version.
  lines.push_back(qor_core::box_piece(stack_text_label(
      about.name ? *about.name : TextSource(application_name()), TextStyleKind::Body)));
  if (std::optional<std::string> version = about_version_row(about)) {
    lines.push_back(qor_core::box_piece(
        stack_text_label(TextSource(std::move(*version)), TextStyleKind::Small).dimmed()));
  }
  std::vector<AnyPiece> parts;
  parts.push_back(std::move(icon));
  parts.push_back(
      qor_core::box_piece(qor_pieces::VStack(std::move(lines), 2, CrossAlignment::Start)));
  parts.push_back(qor_core::box_piece(Label(std::string(kStackRowChevron))));
  return qor_pieces::HStack(std::move(parts), qor_pieces::HStackFlow::line(), 12,
                            CrossAlignment::Center)
      .fill(true, false)
      .on_tap([routes = prefs->route_request] {
        // An empty key is the About route: settings_page_for_route answers it with the About page,
        // and its text form is "about".
        routes.update([](std::vector<SettingsRouteKey>& path) { path.push_back(std::nullopt); });
      })
      .id(kSettingsAboutIdDecl)
      .into_any();
}

// One visible section shows its groups on the root page; otherwise a group of section rows.
std::vector<AnyPiece> root_children(const SharedPreferences& prefs) {
  std::vector<AnyPiece> children;
  // About comes first and does not count as a section, so a single section is still shown in place
  // beneath it.
  if (prefs->about) children.push_back(about_row(prefs));
  std::vector<SettingsSection> visible = visible_sections(prefs);
  // A list with one entry would only cost a tap, so a lone section is laid out here, as
  // section_content does but without that stack's id. With no visible section the other branch
  // runs and adds an untitled group without rows.
  if (visible.size() == 1) {
    const SettingsSection& only = visible.front();
    for (const SettingsGroup& group : only.groups) {
      if (std::optional<AnyPiece> piece = group_piece(prefs, group, false)) {
        // Groups go in as direct children of the root, so its spacing applies between them and the
        // About row.
        children.push_back(std::move(*piece));
      }
    }
    if (only.extra) {
      if (AnyPiece extra = (*only.extra)()) children.push_back(std::move(extra));
    }
  } else {
    children.push_back(untitled_group(section_nav_rows(prefs, visible)));
  }
  return children;
}

// The order of the three functions matters, as they fill the result by position: text to key, key
// to text, key to title. The first two go through SettingsRoute, so "about" becomes the empty key
// and turns back into "about", the same forms settings_stack_routes uses.
qor_pieces::StackKeys route_forms() {
  return {
      qor::share_fn<qor_pieces::StackKey(std::string_view)>(
          [](std::string_view segment) { return SettingsRoute::from_text(segment).page; }),
      qor::share_fn<std::optional<std::string>(const qor_pieces::StackKey&)>(
          [](const qor_pieces::StackKey& key) -> std::optional<std::string> {
            return SettingsRoute{key}.text();
          }),
      qor::share_fn<std::string(const qor_pieces::StackKey&)>(
          [](const qor_pieces::StackKey& key) { return settings_title_for_route(key); }),
  };
}

// The button only closes the window. It has nothing to save or to undo.
qor_pieces::ToolbarItem done_item() {
  qor_pieces::ToolbarItem done = qor_pieces::ToolbarItem::localized(
      kSettingsDoneIdDecl, qor_localization_ui::text_key("qor_settings_done"));
  done.placement = qor_core::ToolbarPlacement::End;
  done.handler = qor::share_fn<void()>([] {
    // The window is looked up at the press, not when the item is made, so the item can be built
    // before the window is registered. If no window has the key, the press does nothing.
    if (std::optional<qor_core::NodeId> window =
            qor_core::window_id_by_key(kPreferencesWindowKey)) {
      qor_core::close_window(*window);
    }
  });
  return done;
}

}  // namespace

// The root page's children are made during this call, so the choice between one section in place
// and a list of sections is taken here, while the other pages are built later, by route.
AnyPiece settings_stack(const SharedPreferences& prefs, bool show_done) {
  AnyPiece root = qor_core::box_piece(qor_pieces::Scroll(
      qor_pieces::VStack(root_children(prefs), kRootPadding, CrossAlignment::Start)
          .padding(kRootPadding)
          .fill(true, false)
          .id(kSettingsRootIdDecl)
          .into_any()));
  // The stack is given the same route_request that the rows push to, which is what makes a tap
  // open a page. The page closure holds its own copy of prefs, since the reference may be gone by
  // the time a page is asked for.
  qor_pieces::NavStack stack = qor_pieces::NavStack(prefs->route_request, std::move(root))
                                   .titled(prefs->title)
                                   .pages(qor::share_fn<AnyPiece(const qor_pieces::StackKey&)>(
                                       [prefs](const qor_pieces::StackKey& route) {
                                         return settings_page_for_route(prefs, route);
                                       }))
                                   .key_forms(route_forms());
  // Without show_done no toolbar is set at all.
  if (show_done) stack = std::move(stack).toolbar(qor_pieces::ToolbarItems::single(done_item()));
  return qor_pieces::decorate(qor_core::box_piece(std::move(stack)))
      .id(kSettingsStackIdDecl)
      .into_any();
}

}  // namespace qor_piece_settings
