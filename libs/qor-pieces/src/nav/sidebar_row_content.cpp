/*
 * Lays out one sidebar row as a horizontal line whose parts read the row's signal inside closures,
 * so a new row value updates them in place. `Show` conditions decide which icons and which
 * progress state exist. Progress is found by matching the row's section against the application's
 * items, and both the condition and the drawing go through that lookup.
 */
#include "nav/sidebar_row_content.hpp"

#include <string>
#include <utility>

#include "qor_pieces/canvas/canvas.hpp"
#include "qor_pieces/canvas/progress_ring.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/image/nav_icon.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/structure/show.hpp"

namespace qor_pieces {
namespace {

using RowSignal = qor_reactive::Signal<SidebarRow>;

// The slot number is handed to `nav_icon_piece` and comes back to the icon's closures as
// `carried`, which then choose the leading or trailing fields by it.
constexpr std::uint8_t kLeadingSlot = 0;
constexpr std::uint8_t kTrailingSlot = 1;
constexpr double kRingSide = 20.0;

std::optional<std::string> icon_of(const SidebarRow& row, std::uint8_t slot) {
  return slot == kLeadingSlot ? row.icon : row.trailing_icon;
}

// The item of the row's section; none on a header row, without items or without an item.
std::optional<RowProgress> item_of(const RowSignal& row, const RowProgressFn& items) {
  // The row is read before the early return, so a header row that later becomes a section row is
  // noticed.
  const std::optional<SectionValue> section = row.get().section;
  if (!section || !items) return std::nullopt;
  // Compared by section key, and the first match wins. The vector is this call's own result, so
  // the item can be moved out of it.
  for (RowProgress& item : (*items)()) {
    if (item.section.key() == section->key()) return std::move(item);
  }
  return std::nullopt;
}

// A picture file keeps its own colours; a named symbol is drawn as a template.
qor_core::AnyPiece section_icon(RowSignal row, std::uint8_t slot) {
  NavIconRef icon{
      qor::share_fn<ImageSource(std::uint8_t)>([row](std::uint8_t carried) -> ImageSource {
        // An icon that has gone away reads as an empty name here; `leading` and `trailing` show
        // the icon only while there is a name.
        return qor_core::ImageName{icon_of(row.get(), carried).value_or(std::string())};
      }),
      qor::share_fn<std::optional<qor_core::Color>(std::uint8_t)>([row](std::uint8_t carried) {
        const SidebarRow current = row.get();
        return carried == kLeadingSlot ? current.icon_tint : current.trailing_icon_tint;
      }),
  };
  return Show::of(
             [row, slot] {
               // Only a leading slash marks a file: "/pics/a.png" keeps its colours, while "star"
               // or "pics/a.png" is taken as a symbol.
               const std::optional<std::string> name = icon_of(row.get(), slot);
               return name && name->starts_with("/");
             },
             [icon, slot] { return nav_icon_piece(icon, slot, kNavIconOwnColours); },
             [icon, slot] { return nav_icon_piece(icon, slot, kNavIconTemplate); })
      .into_any();
}

// Three states from one optional flag: none shows nothing, false shows an empty square, true shows
// the ring. The outer `Show` tests for an item and the inner one for its fraction.
qor_core::AnyPiece progress_indicator(RowSignal row, RowProgressFn items) {
  const auto ring_or_space = [row, items] {
    return Show::of([row, items] { return row_progress_flag(row, items).value_or(false); },
                    [row, items] {
                      return Canvas([row, items](DrawContext& ctx) {
                               // The fraction is looked up while drawing, not when the canvas is
                               // built, so each drawing uses the current value.
                               draw_progress_ring(ctx, row_progress_fraction(row, items),
                                                  std::nullopt);
                             })
                          .frame(FrameSpec{kRingSide, kRingSide})
                          .into_any();
                    },
                    [] {
                      // As large as the ring, so the overlay keeps its size when a fraction
                      // appears or goes.
                      return vstack(0, CrossAlignment::Start)
                          .frame(FrameSpec{kRingSide, kRingSide})
                          .into_any();
                    })
        .into_any();
  };
  return Show::of([row, items] { return row_progress_flag(row, items).has_value(); }, ring_or_space)
      .into_any();
}

// The ring sits over the icon, so a row without a leading icon shows no progress either.
qor_core::AnyPiece leading(RowSignal row, RowProgressFn items) {
  return Show::of([row] { return icon_of(row.get(), kLeadingSlot).has_value(); },
                  [row, items] {
                    return decorate(section_icon(row, kLeadingSlot))
                        .overlay(progress_indicator(row, items), Alignment::Center)
                        .into_any();
                  })
      .into_any();
}

qor_core::AnyPiece trailing(RowSignal row) {
  return Show::of([row] { return icon_of(row.get(), kTrailingSlot).has_value(); },
                  [row] { return section_icon(row, kTrailingSlot); })
      .into_any();
}

}  // namespace

std::optional<bool> row_progress_flag(const RowSignal& row, const RowProgressFn& items) {
  const std::optional<RowProgress> item = item_of(row, items);
  if (!item) return std::nullopt;
  // An item without a fraction gives false, which differs from having no item at all.
  return item->present;
}

double row_progress_fraction(const RowSignal& row, const RowProgressFn& items) {
  const std::optional<RowProgress> item = item_of(row, items);
  // `fraction` counts only while `present` is set: an item with 0.7 but not present gives 0. The
  // value is passed on without clamping.
  return item && item->present ? item->fraction : 0.0;
}

qor_core::AnyPiece sidebar_row_content(RowSignal row, RowProgressFn items) {
  // The spacer between title and trailing icon takes up the free width and pushes that icon to the
  // far edge.
  return hstack(HStackFlow::line(), 6, CrossAlignment::Center, leading(row, items),
                Label(Source<std::string>::reactive([row] { return row.get().title; })), Spacer(),
                trailing(row))
      .into_any();
}

}  // namespace qor_pieces
