// The About page as plain pieces, its version line, and the content of the "qor.about" window.
#include <string>
#include <utility>
#include <vector>

#include "qor_core/app_description.hpp"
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
#include "qor_pieces/nav/page_scroll.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "settings/preferences_window.hpp"

namespace qor_piece_settings {
namespace {

using qor_core::AnyPiece;
using qor_core::TextStyleKind;
using qor_pieces::CrossAlignment;
using qor_pieces::Label;

// Shared by about_window_description(), which opens the window under this key, and by the Done
// handler, which looks the window up by it, so both must keep using the same constant.
constexpr std::string_view kAboutWindowKey = "qor.about";
constexpr double kIconSide = 96;
constexpr double kIconRadius = 20;

// Builds its piece under a reactive owner of its own, a child of the one current at build.
class OwnedPiece {
 public:
  explicit OwnedPiece(AnyPiece piece) : piece_(std::move(piece)) {}
  // Consumes the piece, so an OwnedPiece builds once. What the wrapped piece creates reactively
  // while building belongs to the new child owner instead of directly to the caller's.
  qor_core::NodeId build(qor_core::NodeId parent) && {
    const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    return qor_reactive::with_owner(owner,
                                    [&] { return qor_core::build_any(std::move(piece_), parent); });
  }

 private:
  AnyPiece piece_;
};

Label text_label(std::string text, TextStyleKind style) {
  return Label(TextSource(std::move(text))).font(qor_core::Font::preset(style)).wrap(true);
}

// Stacks icon, name, version and tagline, centred. Name and tagline are read untracked, so they
// are fixed when the header is made, and a later change shows once the page is made again. The
// name is the one part that is present in every case; the others are left out when there is
// nothing to show.
AnyPiece header(const AboutInfo& about) {
  std::vector<AnyPiece> parts;
  if (about.icon) {
    parts.push_back(qor_pieces::Image(qor_core::ImageSource{qor_core::ImageName{*about.icon}})
                        .frame({kIconSide, kIconSide})
                        .corner_radius(kIconRadius)
                        .into_any());
  }
  std::string name = about.name ? about.name->read_untracked() : application_name();
  parts.push_back(text_label(std::move(name), TextStyleKind::Heading)
                      .weight(qor_core::FontWeight::Bold)
                      .id(kAboutNameIdDecl)
                      .into_any());
  if (std::optional<std::string> version = about_version_row(about)) {
    parts.push_back(text_label(std::move(*version), TextStyleKind::Body)
                        .dimmed()
                        .id(kAboutVersionIdDecl)
                        .into_any());
  }
  if (about.tagline) {
    parts.push_back(text_label(about.tagline->read_untracked(), TextStyleKind::Body)
                        .id(kAboutTaglineIdDecl)
                        .into_any());
  }
  return qor_pieces::VStack(std::move(parts), 6, CrossAlignment::Center)
      .fill(true, false)
      .into_any();
}

// Puts the privacy link after the application's own links. It answers nullopt when there are no
// rows, so that about_page() adds no empty group to the column.
std::optional<AnyPiece> links_group(const AboutInfo& about) {
  std::vector<AnyPiece> rows = about_link_rows(about.links);
  if (about.privacy) {
    Label label = Label(text_of(qor_localization_ui::text_key("qor_about_privacy")))
                      .font(qor_core::Font::preset(TextStyleKind::Body))
                      .wrap(true);
    rows.push_back(
        qor_pieces::Link(std::move(label), *about.privacy).id(kAboutPrivacyIdDecl).into_any());
  }
  if (rows.empty()) return std::nullopt;
  return untitled_group(std::move(rows));
}

// Rows leading to the acknowledgements and licenses pages. They are compact when the settings have
// a window of their own, that is, when in_window is false. As in links_group(), no rows means no
// group.
std::optional<AnyPiece> pages_group(const SharedPreferences& prefs, const AboutInfo& about) {
  const bool compact = !prefs->in_window;
  std::vector<AnyPiece> rows;
  if (about.acknowledgements) {
    rows.push_back(pref_row(
        prefs,
        navigation_row(text_of(qor_localization_ui::text_key("qor_about_acknowledgements")),
                       *about.acknowledgements, false),
        compact));
  }
  if (about.licenses) {
    rows.push_back(
        pref_row(prefs,
                 navigation_row(text_of(qor_localization_ui::text_key("qor_about_licenses")),
                                *about.licenses, true),
                 compact));
  }
  if (rows.empty()) return std::nullopt;
  return untitled_group(std::move(rows));
}

}  // namespace

// Prefers the main window's name and falls back to its title. Without a main window description, a
// default one stands in, so the answer comes from that default's fields instead of failing.
std::string application_name() {
  const qor_core::AppDescription main =
      qor_core::main_window_description().value_or(qor_core::AppDescription{});
  return main.name.value_or(main.title);
}

// A version given in the About information wins over the main window's. With neither there is no
// line at all, even when a build is set.
std::optional<std::string> about_version_row(const AboutInfo& about) {
  std::optional<std::string> version = about.version;
  if (!version) {
    if (std::optional<qor_core::AppDescription> main = qor_core::main_window_description()) {
      version = main->version;
    }
  }
  if (!version) return std::nullopt;
  // Untracked, so that a caller running inside an effect does not come to depend on what
  // localize() reads.
  std::string line = qor_reactive::untracked([&] {
    return qor_localization_ui::localize(
        qor_localization_ui::text_key("qor_about_version").arg("version", *version));
  });
  // With version "1.2" and build "345", the localized line for 1.2 gets " (345)" appended; an
  // empty build adds nothing, which avoids a bare "()".
  if (about.build && !about.build->empty()) line += " (" + *about.build + ")";
  return line;
}

AnyPiece about_page(const SharedPreferences& prefs) {
  if (!prefs->about) return empty_container();
  const AboutInfo& about = *prefs->about;
  if (about.custom_page) {
    // A custom builder may answer an empty piece, which tests false here; the standard page is
    // then built as if no custom page had been set.
    if (AnyPiece custom = (*about.custom_page)()) return custom;
  }
  std::vector<AnyPiece> parts;
  parts.push_back(header(about));
  if (std::optional<AnyPiece> links = links_group(about)) parts.push_back(std::move(*links));
  if (std::optional<AnyPiece> pages = pages_group(prefs, about)) {
    parts.push_back(std::move(*pages));
  }
  if (about.copyright) {
    parts.push_back(text_label(about.copyright->read_untracked(), TextStyleKind::Small)
                        .dimmed()
                        .id(kAboutCopyrightIdDecl)
                        .into_any());
  }
  // The column is boxed into an OwnedPiece first and decorated afterwards, so padding, width and
  // id sit outside the piece that has its own owner.
  AnyPiece column =
      qor_pieces::decorate(qor_core::box_piece(OwnedPiece(qor_core::box_piece(
                               qor_pieces::VStack(std::move(parts), 16, CrossAlignment::Start)))))
          .padding(20)
          .fill(true, false)
          .id(kAboutPageIdDecl)
          .into_any();
  // In a window the page scrolls in the window's height; elsewhere (a page pushed in a popover or
  // a sheet) it is as high as its content, up to the room offered.
  if (prefs->in_window) return qor_core::box_piece(qor_pieces::Scroll(std::move(column)));
  return qor_core::box_piece(qor_pieces::PageScroll(std::move(column)));
}

// The title is used just for the standalone form; otherwise the bare page is answered and the
// surrounding window has to supply its title.
AnyPiece about_window_page(qor_localization_ui::LocalizedText title, const SharedPreferences& prefs,
                           bool standalone) {
  if (!standalone) return about_page(prefs);
  // Alone in its window the page sits in a window page of its own with a Done item, which
  // closes the open About window if there is one.
  qor_pieces::ToolbarItem done = qor_pieces::ToolbarItem::localized(
      kAboutDoneIdDecl, qor_localization_ui::text_key("qor_settings_done"));
  // The window is looked up at the moment of the tap, not captured, because this content is made
  // before the handler could know its window. If no window has the key, the tap does nothing.
  done.handler = qor::share_fn<void()>([] {
    if (std::optional<qor_core::NodeId> window = qor_core::window_id_by_key(kAboutWindowKey)) {
      qor_core::close_window(*window);
    }
  });
  return qor_core::box_piece(
      qor_pieces::NavStack(qor_reactive::Signal<qor_pieces::StackPath>::create({}),
                           about_page(prefs))
          .titled(text_of(std::move(title)))
          .toolbar(qor_pieces::ToolbarItems::single(std::move(done))));
}

namespace detail {

// Accepts a null `about` and then titles the window with application_name(). The title is
// localized once, untracked, with the name as its "app" argument, so it stays as it was when the
// description was made.
qor_core::AppDescription about_window_description(const AboutInfo* about) {
  const std::string name =
      about != nullptr && about->name ? about->name->read_untracked() : application_name();
  qor_core::AppDescription description;
  description.window_key = std::string(kAboutWindowKey);
  description.title = qor_reactive::untracked([&] {
    return qor_localization_ui::localize(
        qor_localization_ui::text_key("qor_about_app").arg("app", name));
  });
  description.width = 320;
  description.height = 480;
  description.size_to_content = true;
  return description;
}

}  // namespace detail

}  // namespace qor_piece_settings
