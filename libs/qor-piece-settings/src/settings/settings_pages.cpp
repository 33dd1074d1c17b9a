// The settings pages as plain pieces: a section's page, the page of a stack route and its title,
// the root page's section rows, and the About window's registration.
#include "qor_piece_settings/settings_pages.hpp"

#include <memory>
#include <string>
#include <utility>

#include "qor_core/element_ids.hpp"
#include "qor_core/font.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/symbols.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/image/image.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "settings/preferences_window.hpp"

namespace qor_piece_settings {
namespace {

using qor_core::AnyPiece;
using qor_pieces::CrossAlignment;
using qor_pieces::Label;

// settings_page_for_route tests this prefix before it looks for a section, so a section id must
// not start with it: "page:x" gives the empty container even if a section has that id.
constexpr std::string_view kPageRoutePrefix = "page:";
constexpr std::string_view kRowChevron = "›";  // U+203A
constexpr double kPagePadding = 16;
constexpr double kSectionIconSide = 24;

Label text_label(TextSource text, qor_core::TextStyleKind style) {
  return Label(std::move(text)).font(qor_core::Font::preset(style));
}

AnyPiece section_icon(const SectionIcon& icon) {
  // The symbol, the named image and the spacer all get this one frame, so the labels beside them
  // start at the same place.
  const qor_pieces::FrameSpec frame{kSectionIconSide, kSectionIconSide};
  if (const auto* symbol = std::get_if<SymbolIcon>(&icon)) {
    // A symbol without markup leaves this branch without returning and ends at the spacer below,
    // like a section with no icon.
    if (std::optional<std::string> markup = qor_core::symbol_svg_markup(symbol->symbol)) {
      // The markup is copied byte for byte into a shared, constant buffer that the image source
      // then holds, so it does not depend on the local string.
      auto bytes =
          std::make_shared<const std::vector<std::uint8_t>>(markup->begin(), markup->end());
      return qor_pieces::Image(qor_core::ImageSource{qor_core::ImageBytes{std::move(bytes)}})
          .frame(frame)
          .into_any();
    }
  } else if (const auto* name = std::get_if<std::string>(&icon)) {
    return qor_pieces::Image(qor_core::ImageSource{qor_core::ImageName{*name}})
        .frame(frame)
        .into_any();
  }
  // No icon still takes the room, so the labels of all rows line up.
  return qor_pieces::Spacer{}.frame(frame).into_any();
}

}  // namespace

AnyPiece empty_container() {
  return qor_core::box_piece(qor_pieces::vstack(0, CrossAlignment::Start));
}

// Returns copies in the order of the description, with visibility asked at the moment of the call;
// a later change shows only in a new call.
std::vector<SettingsSection> visible_sections(const SharedPreferences& prefs) {
  std::vector<SettingsSection> shown;
  for (const SettingsSection& section : prefs->sections) {
    if (section.is_visible()) shown.push_back(section);
  }
  return shown;
}

AnyPiece section_content(const SharedPreferences& prefs, const SettingsSection& section) {
  std::vector<AnyPiece> parts;
  for (const SettingsGroup& group : section.groups) {
    // A group whose rows are all hidden gives no piece and so takes no spacing on the page either.
    if (std::optional<AnyPiece> piece = group_piece(prefs, group, false)) {
      parts.push_back(std::move(*piece));
    }
  }
  if (section.extra) {
    // The extra piece comes after all groups. Its builder may return null, which is left out
    // instead of being put into the stack.
    if (AnyPiece extra = (*section.extra)()) parts.push_back(std::move(extra));
  }
  // The stack gets the section's id even when it has no parts, so an empty section can still be
  // found by its key.
  return qor_pieces::VStack(std::move(parts), kPagePadding, CrossAlignment::Start)
      .id(qor_core::encode_element_key(kPrefsGroupIdDecl, std::string(section.id)))
      .into_any();
}

AnyPiece section_page(const SharedPreferences& prefs, const SettingsSection& section) {
  // The padding is applied inside the scroll container, so it belongs to the content and moves
  // with it.
  AnyPiece content = qor_pieces::decorate(section_content(prefs, section))
                         .padding(kPagePadding)
                         .fill(true, false)
                         .into_any();
  return qor_core::box_piece(qor_pieces::Scroll(std::move(content)));
}

// Always gives a page. No route means About, and the id of a visible section means that section; a
// "page:" route, an unknown id and the id of a section that is hidden now all give the empty
// container. The section is looked up when the page is built, so a route can outlast the section
// it names.
AnyPiece settings_page_for_route(const SharedPreferences& prefs,
                                 const std::optional<std::string>& route) {
  if (!route) return about_page(prefs);
  if (route->starts_with(kPageRoutePrefix)) return empty_container();
  if (const SettingsSection* section = prefs->visible_section(*route)) {
    return section_page(prefs, *section);
  }
  return empty_container();
}

// Mirrors the cases of settings_page_for_route, but looks in the installed preferences because it
// is given none. When nothing is installed or no visible section has the id, the route's own text
// is the title: the route "x" is then titled "x".
std::string settings_title_for_route(const std::optional<std::string>& route) {
  if (!route) return qor_localization_ui::localize(qor_localization_ui::text_key("qor_about"));
  if (const SharedPreferences prefs = installed_preferences()) {
    // Read tracked: a caller that follows the title follows a change of language too.
    if (const SettingsSection* section = prefs->visible_section(*route)) {
      return section->title.read();
    }
  }
  return *route;
}

// Makes one row for each section given, without checking visibility; the caller passes the result
// of visible_sections.
std::vector<AnyPiece> section_nav_rows(const SharedPreferences& prefs,
                                       const std::vector<SettingsSection>& sections) {
  std::vector<AnyPiece> rows;
  for (const SettingsSection& section : sections) {
    // Starts out null and is set by both branches below: two lines with a subtitle, a single one
    // without.
    AnyPiece labels;
    if (section.subtitle) {
      std::vector<AnyPiece> lines;
      lines.push_back(
          qor_core::box_piece(text_label(section.title, qor_core::TextStyleKind::Body)));
      lines.push_back(qor_core::box_piece(
          text_label(*section.subtitle, qor_core::TextStyleKind::Small).dimmed()));
      labels = qor_core::box_piece(qor_pieces::VStack(std::move(lines), 2, CrossAlignment::Start));
    } else {
      labels = qor_core::box_piece(text_label(section.title, qor_core::TextStyleKind::Body));
    }
    std::vector<AnyPiece> parts;
    parts.push_back(section_icon(section.image));
    parts.push_back(std::move(labels));
    parts.push_back(qor_core::box_piece(Label(std::string(kRowChevron))));
    // The tap handler captures copies of the route signal and the id, because the section
    // reference does not outlive this loop.
    rows.push_back(
        qor_pieces::HStack(std::move(parts), qor_pieces::HStackFlow::line(), 12,
                           CrossAlignment::Center)
            .fill(true, false)
            .on_tap([routes = prefs->route_request, id = section.id] {
              // Pushing the id is all the navigation there is: the stack in settings_stack is
              // built on the same route_request and asks settings_page_for_route for the page.
              routes.update([&](std::vector<SettingsRouteKey>& path) { path.push_back(id); });
            })
            .id(qor_core::encode_element_key(kPrefsGroupRowIdDecl, std::string(section.id)))
            .into_any());
  }
  return rows;
}

// The ids come from the position, so the first link has the key "0" and two links with the same
// label stay distinct. Inserting a link in front shifts the ids of those after it.
std::vector<AnyPiece> about_link_rows(const std::vector<AboutLink>& links) {
  std::vector<AnyPiece> rows;
  for (std::size_t i = 0; i < links.size(); ++i) {
    rows.push_back(qor_pieces::Link(Label(links[i].label), links[i].target)
                       .id(qor_core::encode_element_key(kAboutLinkIdDecl, std::to_string(i)))
                       .into_any());
  }
  return rows;
}

void register_settings_about(qor_core::AppDescription description,
                             qor_core::WindowContent content) {
  // The core also gives the Help menu its About entry once and rebuilds the menus.
  qor_core::register_about(std::move(description), std::move(content));
}

}  // namespace qor_piece_settings
