// Rows and groups of rows as pieces.
#include <utility>
#include <vector>

#include "qor_core/font.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/label.hpp"

namespace qor_piece_settings {
namespace {

using qor_pieces::CrossAlignment;
using qor_pieces::Label;

Label styled_label(TextSource text, qor_core::TextStyleKind style) {
  qor_core::Font font;
  font.tag = style;
  return Label(std::move(text)).font(std::move(font));
}

}  // namespace

// Without an id the piece is handed back as it came, with no wrapper around it.
qor_core::AnyPiece with_row_id(const std::optional<qor_core::ElementId>& id,
                               qor_core::AnyPiece piece) {
  if (!id) return piece;
  return qor_pieces::decorate(std::move(piece)).id(*id).into_any();
}

qor_core::AnyPiece row_text_label(TextSource text) {
  return qor_core::box_piece(styled_label(std::move(text), qor_core::TextStyleKind::Body));
}

qor_core::AnyPiece pref_row(const SharedPreferences& prefs, SettingsRow row, bool compact) {
  // The native row has the first say. The row is passed on without a move because the fallbacks
  // below still need its kind, id and title.
  if (std::optional<qor_core::AnyPiece> native = native_settings_row(prefs, row, compact)) {
    return std::move(*native);
  }
  if (const auto* custom = std::get_if<row_kind::Custom>(&row.kind)) {
    // An unset builder and a builder that returns null end the same way: an empty container stands
    // in, so the row still has a piece to carry its id.
    qor_core::AnyPiece piece = custom->build ? (*custom->build)() : nullptr;
    return with_row_id(row.element_id, piece ? std::move(piece) : empty_container());
  }
  // Any other kind that got no native row shows only its title, small and dimmed, so the setting
  // is still listed though it cannot be changed here.
  return with_row_id(
      row.element_id,
      styled_label(std::move(row.title), qor_core::TextStyleKind::Small).dimmed().into_any());
}

qor_core::AnyPiece untitled_group(std::vector<qor_core::AnyPiece> rows) {
  return qor_pieces::VStack(std::move(rows), 10, CrossAlignment::Start).padding(14).into_any();
}

// Gives nothing when no row is visible, so a title or footer never stands over an empty group.
// Callers must skip the empty result rather than push it.
std::optional<qor_core::AnyPiece> group_piece(const SharedPreferences& prefs,
                                              const SettingsGroup& group, bool compact) {
  std::vector<qor_core::AnyPiece> rows;
  for (const SettingsRow& row : group.rows) {
    if (!row.is_visible()) continue;
    rows.push_back(pref_row(prefs, row, compact));
  }
  if (rows.empty()) return std::nullopt;
  qor_core::AnyPiece column = untitled_group(std::move(rows));
  // A group without title and footer needs no outer stack, so its padded column is returned
  // directly.
  if (!group.title && !group.footer) return column;
  std::vector<qor_core::AnyPiece> parts;
  if (group.title) {
    parts.push_back(
        qor_core::box_piece(styled_label(*group.title, qor_core::TextStyleKind::Small).wrap(true)));
  }
  // The order of the pushes is the order on screen: title, rows, footer. The column is moved from
  // here, so it must not be used afterwards.
  parts.push_back(std::move(column));
  if (group.footer) {
    parts.push_back(styled_label(*group.footer, qor_core::TextStyleKind::Small)
                        .wrap(true)
                        .dimmed()
                        .padding(qor_pieces::EdgeInsets{0, 12, 0, 12})
                        .into_any());
  }
  return qor_core::box_piece(qor_pieces::VStack(std::move(parts), 6, CrossAlignment::Start));
}

// The page builder keeps its own copy of the text and makes a new label on each call, so it can be
// called again after the label of an earlier call was moved into its page.
SettingsRow navigation_row(TextSource title, TextSource text, bool monospace) {
  PieceBuilder page = qor::share_fn<qor_core::AnyPiece()>([text, monospace] {
    Label label = styled_label(text, qor_core::TextStyleKind::Body).monospace(monospace);
    return qor_core::box_piece(qor_pieces::Scroll(std::move(label).padding(16).into_any()));
  });
  return SettingsRow(row_kind::Navigation{std::move(page)}, std::move(title));
}

}  // namespace qor_piece_settings
