// A settings row as a native row, kind by kind: the row piece with its control, texts, icon and
// activation. Caption and Custom rows have no native form.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/url_queue.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_piece_settings/settings_row_piece.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/inputs/picker.hpp"
#include "qor_pieces/inputs/slider.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_pieces/inputs/toggle.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/structure/show.hpp"
#include "settings_gtk/row_controls.hpp"

namespace qor_piece_settings {
namespace {

using qor_core::AnyPiece;

constexpr std::string_view kLinkIcon = "adw-external-link-symbolic";
constexpr std::string_view kNavigationIcon = "go-next-symbolic";
// A slider may shrink to 140 while the layout of its row passes 160 for the whole control, which
// can also hold a value label. A text field asks for the same 160 as its row.
constexpr double kSliderMinWidth = 140;
constexpr double kFieldMinWidth = 160;
constexpr double kControlMinWidth = 160;
// Picker styles: the options in a menu, or as a row of their own.

bool enabled_now(const std::optional<BoolSource>& enabled) {
  // A row without an enabled source counts as enabled. The untracked read makes no dependency, so
  // this suits initial values and event handlers but not code that has to follow the source.
  return !enabled || enabled->read_untracked();
}
// The same default as enabled_now, but as a source: a control can follow it, and a row without one
// gets a constant true.
BoolSource enabled_source(const std::optional<BoolSource>& enabled) {
  return enabled ? *enabled : BoolSource(true);
}

// What every kind's row shares: the evaluated texts and sensitivity, the sources kept for
// later changes.
struct RowBase {
  // Values as they were when the row was built; a kind may still change them before row_piece
  // moves them out.
  RowProps props;
  // A reference, so the described row must outlive this struct. It is consumed within the builder
  // that made it.
  const SettingsRow& row;
};

// First half of building a row. Kinds that need an icon or activation set them on the returned
// props, then pass the base to row_piece, which attaches the sources.
RowBase row_base(const SettingsRow& row) {
  RowProps props;
  // Read untracked, so that building a row does not tie the surrounding computation to its texts.
  // Later changes arrive through the sources that row_piece hands over.
  props.title = row.title.read_untracked();
  if (row.subtitle) props.subtitle = row.subtitle->read_untracked();
  props.sensitive = enabled_now(row.enabled);
  return {std::move(props), row};
}

// Second half of building a row: the props give the first state, the sources keep it current. A
// missing subtitle or enabled source is left unset rather than replaced by a default.
SettingsRowPiece row_piece(RowBase base) {
  SettingsRowPiece piece(std::move(base.props), base.row.title);
  if (base.row.subtitle) piece = std::move(piece).subtitle(*base.row.subtitle);
  if (base.row.enabled) piece = std::move(piece).enabled(*base.row.enabled);
  return piece;
}

// A row whose title is a caption (the row's subtitle) above its control.
SettingsRowPiece caption_row(const SettingsRow& row, AnyPiece control) {
  RowProps props;
  // The row's own title is not used here, because the control beneath shows it as its label. Both
  // callers check for a subtitle first, so the empty fallback is just a guard.
  props.title = row.subtitle ? row.subtitle->read_untracked() : std::string();
  props.caption_only = true;
  props.sensitive = enabled_now(row.enabled);
  SettingsRowPiece piece(std::move(props), row.subtitle ? *row.subtitle : TextSource(""));
  if (row.enabled) piece = std::move(piece).enabled(*row.enabled);
  return std::move(piece).suffix(std::move(control));
}

// The element id goes on whatever the user operates: the control for most kinds, but the row
// itself for navigation and for a link without a subtitle, where there is no separate control.
AnyPiece with_id(const SettingsRow& row, AnyPiece piece) {
  return with_row_id(row.element_id, std::move(piece));
}

AnyPiece finish(SettingsRowPiece piece) { return qor_core::box_piece(std::move(piece)); }

// The value can be switched in two places, by the toggle itself and by activating the row around
// it. Both work on kind.value, so they cannot disagree.
AnyPiece toggle_row(const SettingsRow& row, const row_kind::Toggle& kind) {
  AnyPiece control = with_id(
      row,
      qor_core::box_piece(qor_pieces::Toggle(kind.value).enabled(enabled_source(row.enabled))));
  RowBase base = row_base(row);
  // Has to be set before row_piece, which moves the props into the piece.
  base.props.activatable = true;
  return finish(row_piece(std::move(base))
                    .suffix(std::move(control))
                    .on_event(qor::share_fn<void()>([value = kind.value, enabled = row.enabled] {
                      // Checked at the moment of activation, since the source may have changed
                      // after the row was built.
                      if (!enabled_now(enabled)) return;
                      // An untracked read followed by a write: a stored true becomes false, and
                      // the handler does not subscribe to the value it changes.
                      value.set(!value.get_untracked());
                    })));
}

AnyPiece choice_row(const SettingsRow& row, const row_kind::Choice& kind) {
  return finish(row_piece(row_base(row)).suffix(detail::choice_picker(row, kind)));
}

AnyPiece slider_row(const SettingsRow& row, const row_kind::Slider& kind) {
  // The id is attached inside the decoration, so it names the slider and not the wrapper that
  // gives it fill and minimum width.
  AnyPiece slider =
      qor_pieces::decorate(
          with_id(row,
                  qor_core::box_piece(qor_pieces::Slider(kind.value, kind.minimum, kind.maximum)
                                          .step(kind.step)
                                          .enabled(enabled_source(row.enabled)))))
          .fill(true, false)
          .min_width(kSliderMinWidth)
          .into_any();
  AnyPiece control;
  if (kind.format) {
    // The tracked get makes the label follow the slider: when the value moves from 3 to 4, the
    // closure runs again and the label shows the formatter's text for 4.
    AnyPiece value_label = qor_core::box_piece(qor_pieces::Label(TextSource::reactive(
        [format = kind.format, value = kind.value] { return (*format)(value.get()); })));
    std::vector<AnyPiece> parts;
    parts.push_back(std::move(slider));
    parts.push_back(std::move(value_label));
    control = qor_pieces::HStack(std::move(parts), qor_pieces::HStackFlow::line(), 8,
                                 qor_pieces::CrossAlignment::Center)
                  .fill(true, false)
                  .into_any();
  } else {
    control = std::move(slider);
  }
  return finish(row_piece(row_base(row)).layout({kControlMinWidth}).suffix(std::move(control)));
}

// The buttons receive the step, the limits and the enabled source, and the control shows the same
// value they change. The element id is passed down instead of being put on the result with
// with_id.
AnyPiece stepper_row(const SettingsRow& row, const row_kind::Stepper& kind) {
  AnyPiece control = stepper_control(
      kind.value, stepper_buttons(kind.value, kind.step, kind.minimum, kind.maximum, row.enabled),
      row.element_id);
  return finish(row_piece(row_base(row)).suffix(std::move(control)));
}

AnyPiece text_field_row(const SettingsRow& row, const row_kind::TextField& kind) {
  // The field lies over the row rather than inside it, so the row's sensitivity does not reach
  // it: it follows the row's enabled source itself.
  qor_pieces::TextField field =
      qor_pieces::TextField(kind.value).secure(kind.secure).enabled(enabled_source(row.enabled));
  if (kind.placeholder) field = std::move(field).placeholder(*kind.placeholder);
  AnyPiece control = qor_pieces::decorate(with_id(row, qor_core::box_piece(std::move(field))))
                         .fill(true, false)
                         .min_width(kFieldMinWidth)
                         .into_any();
  return finish(row_piece(row_base(row)).layout({kControlMinWidth}).suffix(std::move(control)));
}

// The press handler and the button's usable state apply one rule: enabled and not busy. A change
// to the rule has to be made in both closures.
AnyPiece button_row(const SettingsRow& row, const row_kind::Button& kind) {
  // The closure copies what it needs, because it outlives the row and kind references of this
  // call.
  auto press = qor::share_fn<void()>([title = row.title, enabled = row.enabled, busy = kind.busy,
                                      message = kind.confirm_message, label = kind.confirm_label,
                                      action = kind.action] {
    // Asked again at the press with untracked reads, so a press that comes just as the row turns
    // disabled or busy does nothing.
    if (!enabled_now(enabled)) return;
    if (busy && busy->read_untracked()) return;
    settings_row_action(title, message, label, action);
  });
  auto usable = BoolSource::reactive([enabled = row.enabled, busy = kind.busy] {
    // Tracked reads, unlike those in the press handler, so the button changes state with its
    // sources. Enabled true with busy false gives a usable button; enabled true with busy true
    // does not.
    const bool on = !enabled || enabled->read();
    return on && !(busy && busy->read());
  });
  AnyPiece button = with_id(row, qor_pieces::Button(row.title)
                                     .on_press(std::move(press))
                                     .enabled(std::move(usable))
                                     .destructive(kind.destructive)
                                     .into_any());
  AnyPiece control;
  if (kind.busy) {
    std::vector<AnyPiece> parts;
    parts.push_back(std::move(button));
    // The spinner is there while busy reads true. Without a busy source the button stands alone
    // and needs no stack.
    parts.push_back(qor_core::box_piece(qor_pieces::Show::of(
        [busy = *kind.busy] { return busy.read(); },
        [] { return qor_core::box_piece(qor_pieces::Progress().spinning(true)); })));
    control = qor_core::box_piece(qor_pieces::HStack(
        std::move(parts), qor_pieces::HStackFlow::line(), 8, qor_pieces::CrossAlignment::Center));
  } else {
    control = std::move(button);
  }
  // The button already shows the row's title, so a subtitle becomes the caption above it. Without
  // a subtitle the title appears both on the row and on the button.
  if (row.subtitle) return finish(caption_row(row, std::move(control)));
  return finish(row_piece(row_base(row)).suffix(std::move(control)));
}

// With a subtitle the link is a control of its own under a caption. Without one the whole row is
// the link and opens the target when activated.
AnyPiece link_row(const SettingsRow& row, const row_kind::Link& kind) {
  if (row.subtitle) {
    AnyPiece link = with_id(
        row, qor_core::box_piece(qor_pieces::Link(qor_pieces::Label(row.title), kind.target)));
    return finish(caption_row(row, std::move(link)));
  }
  RowBase base = row_base(row);
  base.props.icon = kLinkIcon;
  base.props.activatable = true;
  return with_id(
      row, finish(row_piece(std::move(base)).on_event(qor::share_fn<void()>([target = kind.target] {
        (void)qor_core::open_uri(target);
      }))));
}

AnyPiece navigation_row_piece(const SharedPreferences& prefs, const SettingsRow& row,
                              const row_kind::Navigation& kind) {
  RowBase base = row_base(row);
  base.props.icon = kNavigationIcon;
  base.props.activatable = true;
  return with_id(
      row, finish(row_piece(std::move(base))
                      .on_event(qor::share_fn<void()>([prefs, title = row.title, page = kind.page] {
                        // The title is read when the row is activated, so the opened page gets the
                        // text of that moment and not of the build.
                        open_settings_page(prefs, title.read_untracked(), page);
                      }))));
}

AnyPiece value_row(const SettingsRow& row, const row_kind::Value& kind) {
  qor_pieces::Label label(kind.text);
  AnyPiece control;
  if (kind.copyable) {
    // The closure keeps its own copy of the text, since the label has taken one and kind is just a
    // reference.
    control =
        std::move(label).on_tap([text = kind.text] { qor_pieces::copy_row_text(text); }).into_any();
  } else {
    control = qor_core::box_piece(std::move(label));
  }
  return finish(row_piece(row_base(row)).suffix(with_id(row, std::move(control))));
}

}  // namespace

// Options are identified by their position: three options get 0, 1 and 2, and a selection of 1
// means the second. Reordering the options therefore changes what a stored selection stands for.
AnyPiece detail::choice_picker(const SettingsRow& row, const row_kind::Choice& kind) {
  std::vector<qor_pieces::PickerOption<std::uint64_t>> options;
  for (std::size_t i = 0; i < kind.options.size(); ++i) {
    options.push_back({static_cast<std::uint64_t>(i), kind.options[i]});
  }
  return with_id(
      row, qor_core::box_piece(qor_pieces::Picker<std::uint64_t>(std::move(options), kind.selection)
                                   .style(kind.shown_inline ? qor_pieces::PickerStyle::LinkedToggles
                                                            : qor_pieces::PickerStyle::DropDown)
                                   .enabled(enabled_source(row.enabled))));
}

std::optional<AnyPiece> native_settings_row(const SharedPreferences& prefs, const SettingsRow& row,
                                            bool) {
  return std::visit(
      [&](const auto& kind) -> std::optional<AnyPiece> {
        using K = std::decay_t<decltype(kind)>;
        // Each test is settled at compile time for the concrete kind, so a builder is instantiated
        // with its matching type alone. A new kind without a branch here compiles and ends at the
        // nullopt below.
        if constexpr (std::is_same_v<K, row_kind::Toggle>) return toggle_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::Choice>) return choice_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::Slider>) return slider_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::Stepper>) return stepper_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::TextField>) return text_field_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::Button>) return button_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::Link>) return link_row(row, kind);
        if constexpr (std::is_same_v<K, row_kind::Navigation>) {
          return navigation_row_piece(prefs, row, kind);
        }
        if constexpr (std::is_same_v<K, row_kind::Value>) return value_row(row, kind);
        // Reached by kinds without a native form; the caller learns from the empty result that it
        // must show the row another way.
        return std::nullopt;
      },
      row.kind);
}

}  // namespace qor_piece_settings
