#pragma once
// The navigation split view's builder record: the sections of its sidebar (static ones and
// dynamic groups), the optional content-list column, the editing configuration and the options
// its build reads. Setters take the record by value and hand it back; the build consumes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/nav/nav_search.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_pieces/nav/sidebar_rules.hpp"
#include "qor_pieces/piece_builder.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// Builds the page of one section.
using PageBuilder = qor::SharedFn<qor_core::AnyPiece()>;

// A closure as a page builder (of a section, of the content list); one that answers a concrete
// piece stops the build here, with the fix.
template <class F>
PageBuilder to_page_builder(F make) {
  static_assert(kBuildsAnyPiece<F>,
                "NavSection, NavContentList: a page builder must return qor_core::AnyPiece; end "
                "the piece it builds with .into_any()");
  return qor::share_fn<qor_core::AnyPiece()>(std::move(make));
}

// The header a section opens its group with; `key` is the group's key, none for a header
// without one.
struct NavSectionHeader {
  std::optional<std::string> key;
  Source<std::string> title;
};

// One section of the sidebar.
struct NavSection {
  NavTint icon_tint;           // second tint
  NavTint trailing_icon_tint;  // first tint
  std::vector<qor_core::MenuItem> row_menu;
  Source<std::string> title;
  std::optional<std::string> icon;  // an icon name, or an image file when it starts with "/"
  std::optional<std::string> trailing_icon;
  TextSource badge;  // a badge that resolves to "" shows none
  std::optional<NavSectionHeader> header;
  PageBuilder page;
  // 1: a listed section; also the flag a push of its page carries.
  std::uint8_t flag = 0;
  SectionValue value;

  NavSection(SectionValue value, std::string title)
      : title(std::move(title)), value(std::move(value)) {}

  // A title that follows its source, such as a localized text.
  NavSection title_text(Source<std::string> text) && {
    title = std::move(text);
    return std::move(*this);
  }
  NavSection icon_name(std::string name) && {
    icon = std::move(name);
    return std::move(*this);
  }
  NavSection trailing_icon_name(std::string name) && {
    trailing_icon = std::move(name);
    return std::move(*this);
  }
  NavSection badge_text(Source<std::string> text) && {
    badge = std::move(text);
    return std::move(*this);
  }
  NavSection opens_group(std::optional<std::string> key, Source<std::string> header_title) && {
    header = NavSectionHeader{std::move(key), std::move(header_title)};
    return std::move(*this);
  }
  NavSection page_builder(PageBuilder builder) && {
    page = std::move(builder);
    return std::move(*this);
  }
  template <class F>
  NavSection page_builder(F builder) && {
    page = to_page_builder(std::move(builder));
    return std::move(*this);
  }
  NavSection menu(std::vector<qor_core::MenuItem> entries) && {
    row_menu = std::move(entries);
    return std::move(*this);
  }
  NavSection tints(NavTint icon, NavTint trailing) && {
    icon_tint = icon;
    trailing_icon_tint = trailing;
    return std::move(*this);
  }
  NavSection flag_byte(std::uint8_t byte) && {
    flag = byte;
    return std::move(*this);
  }
};

// A group of sections computed on demand, each with its optional page builder.
using DynamicSections = qor::SharedFn<std::vector<NavSection>()>;
using NavSectionEntry = std::variant<NavSection, DynamicSections>;

using SectionPredicate = qor::SharedFn<bool(const SectionValue&)>;

// The optional column between the sidebar and the page.
struct NavContentList {
  static constexpr double kDefaultWidth = 300.0;

  TextSource title;
  PageBuilder builder;
  double width = kDefaultWidth;
  SectionPredicate predicate;  // for which sections the column shows; none: all
  std::optional<qor_reactive::Binding<bool>> gate;  // true: the detail page is open

  NavContentList title_text(Source<std::string> text) && {
    title = std::move(text);
    return std::move(*this);
  }
  template <class F>
  NavContentList page_builder(F make) && {
    builder = to_page_builder(std::move(make));
    return std::move(*this);
  }
  NavContentList show_for(SectionPredicate test) && {
    predicate = std::move(test);
    return std::move(*this);
  }
};

// The presentation a nav asks for; `Automatic` leaves it to the build.
using qor_core::NavPresentation;

// The preferred layout family.
enum class NavStyle : std::uint8_t { AdaptiveTabs = 0, Tabs = 1, Sidebar = 2 };

// The sidebar menu's shown state and the action its toggle runs.
struct NavSidebarControl {
  Source<bool> shown;
  qor::SharedFn<void()> toggle;
};

using PieceFactory = qor::UniqueFunction<qor_core::AnyPiece()>;

struct Nav : Decoratable<Nav> {
  std::optional<ReorderSpec> reorder;
  std::vector<NavSectionEntry> sections;
  std::vector<ToolbarItems> toolbar_items;
  std::optional<qor_core::NavTabBar> tab_bar;
  Source<std::string> title{std::string()};
  std::optional<std::string> persist_key;
  std::optional<NavSearchOptions> search;  // the sidebar's search field; none: no field
  qor_reactive::Signal<SectionValue> selection;
  SectionKeyParser parse_key;
  qor::SharedFn<void(const qor_core::TreeEvent&)> on_event;
  qor::SharedFn<std::vector<RowProgress>()> row_progress;
  qor::SharedFn<void(const std::string& group, bool expanded)> on_group_toggle;
  std::optional<PieceFactory> sidebar_header;
  std::optional<PieceFactory> sidebar_footer;
  qor::SharedFn<qor_core::AnyPiece(const SectionValue&)> fallback_page;
  SectionPredicate keep_page;  // whether a selected section that is no longer listed keeps its page
  std::optional<qor_reactive::Binding<std::set<std::string>>> collapsed_groups;  // tree sidebar
  NavContentList content_list_parts;  // no builder: the nav has no content-list column
  bool routable = true;
  bool sidebar_toggle = true;
  NavStyle style = NavStyle::Sidebar;
  NavPresentation presentation = NavPresentation::Automatic;
  std::optional<NavSidebarControl> sidebar_control;

  // `parse_key` turns the keys of routes and saved selections back into section values.
  explicit Nav(qor_reactive::Signal<SectionValue> selection,
               SectionKeyParser parse_key = text_section_parser())
      : selection(selection), parse_key(std::move(parse_key)) {}

  // Appends the present sections, in order, as static entries.
  Nav with_sections(std::vector<std::optional<NavSection>> added) &&;
  Nav dynamic_sections(DynamicSections group) &&;
  Nav persist_under(std::string key) &&;
  Nav searchable(NavSearchOptions options) &&;
  Nav content_list(NavContentList list) &&;
  Nav arrangement(ReorderSpec spec) &&;

  // The split view: a "qor.nav" node with its sidebar page, the content-list page when the
  // column is shown, and the pages of the selected sections. Consumes the record.
  qor_core::NodeId build(qor_core::NodeId parent) &&;
};

// The first section whose key equals `key` byte for byte; none without one. The list must not
// be borrowed for writing meanwhile.
std::optional<SectionValue> find_section_by_key(
    const qor::BorrowCell<std::vector<SectionValue>>& sections, std::string_view key);

}  // namespace qor_pieces
