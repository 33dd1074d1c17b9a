// One settings row as a panel record, kind by kind: its control slot, its activation and the
// bindings that carry later changes of its texts and sensitivity.
#include <string>
#include <utility>
#include <vector>

#include "qor/parse.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/inputs/slider.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_pieces/inputs/toggle.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/signal.hpp"
#include "settings_gtk/panel_build.hpp"
#include "settings_gtk/row_controls.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings::detail {
namespace {

using qor_core::AnyPiece;

constexpr std::string_view kLinkIcon = "adw-external-link-symbolic";
constexpr std::string_view kNavigationIcon = "go-next-symbolic";
constexpr double kFieldWidth = 180;
// A fixed width keeps the slider from shifting when the text beside it grows, as from "9" to
// "100".
constexpr double kValueLabelWidth = 52;

// What the table of kinds decides for one row.
struct RowParts {
  ShellRowKind kind;
  Activation activation;
  // A view and not a copy, so the text behind it must outlive this struct, as the constants above
  // do.
  std::optional<std::string_view> suffix_icon;
  bool activatable = false;
  bool error = false;
};

// A row without an enabled source counts as enabled. The read is untracked, so neither building a
// row nor activating it subscribes to the source.
bool enabled_now(const std::optional<BoolSource>& enabled) {
  return !enabled || enabled->read_untracked();
}
// The reactive counterpart of enabled_now, for controls that follow the source themselves. A
// missing source becomes a constant true.
BoolSource enabled_source(const std::optional<BoolSource>& enabled) {
  return enabled ? *enabled : BoolSource(true);
}

AnyPiece with_id(const SettingsRow& row, AnyPiece piece) {
  return with_row_id(row.element_id, std::move(piece));
}

// Queues the piece as a control slot and returns a row kind that carries the slot's key. If the
// slot gets key 7, the row is a Control with 7.
ShellRowKind control(PanelBuildState& state, AnyPiece piece) {
  return {ShellRowTag::Control,
          register_slot(state, SlotMode::Control, std::move(piece), nullptr, std::nullopt)};
}

// An anchor carries the row's id and activation, so automation finds and activates the row; only
// for a row with an id.
ShellRowKind anchor_or_plain(PanelBuildState& state, const SettingsRow& row,
                             const Activation& activation) {
  // Without an id no slot is registered, and the 0 stands in place of a slot key.
  if (!row.element_id) return {ShellRowTag::Action, 0};
  // The anchor has no piece, just the handler and the id. The same activation also goes into
  // state.activations, so both ways run the same function.
  return {ShellRowTag::Control,
          register_slot(state, SlotMode::Anchor, nullptr, activation, row.element_id)};
}

// Equal minimum and maximum widths leave the piece no room to stretch or shrink.
AnyPiece fixed_width(AnyPiece piece, double width) {
  return qor_pieces::decorate(std::move(piece)).min_width(width).max_width(width).into_any();
}

// The value can be changed by the switch itself and by activating the whole row. Both write the
// same signal, so they stay in step.
RowParts toggle_parts(PanelBuildState& state, const SettingsRow& row,
                      const row_kind::Toggle& kind) {
  AnyPiece toggle = with_id(
      row,
      qor_core::box_piece(qor_pieces::Toggle(kind.value).enabled(enabled_source(row.enabled))));
  auto activation = qor::share_fn<void()>([value = kind.value, enabled = row.enabled] {
    // Enabled is checked when the row is activated and not when it is built, so a row disabled in
    // the meantime does not flip its value.
    if (enabled_now(enabled)) value.set(!value.get_untracked());
  });
  return {control(state, std::move(toggle)), std::move(activation), std::nullopt, true};
}

// A slider without a format is the whole control. With one, a label showing the formatted value
// follows it in the same slot.
RowParts slider_parts(PanelBuildState& state, const SettingsRow& row,
                      const row_kind::Slider& kind) {
  AnyPiece slider = fixed_width(
      with_id(row, qor_core::box_piece(qor_pieces::Slider(kind.value, kind.minimum, kind.maximum)
                                           .step(kind.step)
                                           .enabled(enabled_source(row.enabled)))),
      kFieldWidth);
  if (!kind.format) return {control(state, std::move(slider))};
  qor_pieces::Label label(TextSource::reactive(
      [format = kind.format, value = kind.value] { return (*format)(value.get()); }));
  AnyPiece value_label;
  if (row.element_id) {
    value_label = qor_pieces::decorate(qor_core::box_piece(std::move(label)))
                      .min_width(kValueLabelWidth)
                      .max_width(kValueLabelWidth)
                      .id(qor_core::encode_element_key(kPrefValueIdDecl, row.element_id->text))
                      .into_any();
  } else {
    value_label = fixed_width(qor_core::box_piece(std::move(label)), kValueLabelWidth);
  }
  std::vector<AnyPiece> parts;
  parts.push_back(std::move(slider));
  parts.push_back(std::move(value_label));
  return {control(state, qor_core::box_piece(
                             qor_pieces::HStack(std::move(parts), qor_pieces::HStackFlow::line(), 8,
                                                qor_pieces::CrossAlignment::Center)))};
}

RowParts text_field_parts(PanelBuildState& state, const SettingsRow& row,
                          const row_kind::TextField& kind) {
  qor_pieces::TextField field =
      qor_pieces::TextField(kind.value).secure(kind.secure).enabled(enabled_source(row.enabled));
  // The setter consumes the field and returns it, hence the assignment back.
  if (kind.placeholder) field = std::move(field).placeholder(*kind.placeholder);
  return {control(state,
                  fixed_width(with_id(row, qor_core::box_piece(std::move(field))), kFieldWidth))};
}

// A button without a busy source shows no control and at most an anchor. One with a busy source
// shows a spinner in a control slot while it is busy, and its sensitivity follows both sources.
// The key is needed to replace the row's sensitivity entry.
RowParts button_parts(PanelBuildState& state, const SettingsRow& row, const row_kind::Button& kind,
                      std::uint64_t row_key) {
  auto activation = qor::share_fn<void()>([title = row.title, enabled = row.enabled,
                                           busy = kind.busy, message = kind.confirm_message,
                                           label = kind.confirm_label, action = kind.action] {
    // Both conditions are checked at the moment of activation. A second press while the action is
    // still marked busy therefore does nothing, even if the row has not yet been shown as
    // disabled.
    if (!enabled_now(enabled)) return;
    if (busy && busy->read_untracked()) return;
    settings_row_action(title, message, label, action);
  });
  // A destructive button is passed on as the row's error flag. The kind stays empty here and is
  // filled in on both paths below.
  RowParts parts{{}, activation, std::nullopt, true, kind.destructive};
  if (!kind.busy) {
    parts.kind = anchor_or_plain(state, row, activation);
    return parts;
  }
  parts.kind = control(
      state, qor_core::box_piece(qor_pieces::Show::of(
                 [busy = *kind.busy] { return busy.read(); },
                 [] { return qor_core::box_piece(qor_pieces::Progress().spinning(true)); })));
  // Whether the row can be used: enabled and not busy. Kept under the panel's owner, so it goes
  // with the panel instead of piling up with every opening.
  auto usable = [enabled = row.enabled, busy = *kind.busy] {
    return (!enabled || enabled->read()) && !busy.read();
  };
  // The flag starts with the current value because the effect's first run just records. Reading it
  // untracked keeps the build from depending on the two sources.
  const auto flag = qor_reactive::Signal<bool>::create(qor_reactive::untracked(usable));
  // The flag is written when the combined result changes. If enabled is false, busy going on and
  // off leaves it at false and sends nothing to the row.
  qor_reactive::Effect::watch(usable, [flag](bool on) { flag.set_if_changed(on); });
  // dialog_row_record may already have added an entry that follows enabled alone. If it stayed,
  // enabled turning true would make the row sensitive while it is still busy.
  std::erase_if(state.sensitivities, [&](const auto& entry) { return entry.first == row_key; });
  state.sensitivities.emplace_back(row_key, BoolSource::reactive([flag] { return flag.get(); }));
  return parts;
}

// Shared by links and navigation rows, which differ in their activation and icon. The row is
// activatable with or without an id, and the activation is returned for the row in both cases.
RowParts link_parts(PanelBuildState& state, const SettingsRow& row, Activation activation,
                    std::string_view icon) {
  return {anchor_or_plain(state, row, activation), activation, icon, true};
}

RowParts value_parts(PanelBuildState& state, const SettingsRow& row, const row_kind::Value& kind) {
  qor_pieces::Label label(kind.text);
  AnyPiece piece;
  if (kind.copyable) {
    // The tap handler keeps the text source and not its present string, so it is given the same
    // source that the label shows.
    piece =
        std::move(label).on_tap([text = kind.text] { qor_pieces::copy_row_text(text); }).into_any();
  } else {
    piece = qor_core::box_piece(std::move(label));
  }
  return {control(state, with_id(row, std::move(piece)))};
}

// Chooses the parts for the row's kind at compile time, branch by branch. The key is passed on for
// the kinds that register something under the row itself: buttons and captions.
RowParts kind_parts(const SharedPreferences& prefs, const SettingsRow& row, PanelBuildState& state,
                    std::uint64_t key) {
  return std::visit(
      [&](const auto& kind) -> RowParts {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, row_kind::Toggle>) {
          return toggle_parts(state, row, kind);
        } else if constexpr (std::is_same_v<K, row_kind::Choice>) {
          return {control(state, choice_picker(row, kind))};
        } else if constexpr (std::is_same_v<K, row_kind::Slider>) {
          return slider_parts(state, row, kind);
        } else if constexpr (std::is_same_v<K, row_kind::Stepper>) {
          return {
              control(state, stepper_control(kind.value,
                                             stepper_buttons(kind.value, kind.step, kind.minimum,
                                                             kind.maximum, row.enabled),
                                             row.element_id))};
        } else if constexpr (std::is_same_v<K, row_kind::TextField>) {
          return text_field_parts(state, row, kind);
        } else if constexpr (std::is_same_v<K, row_kind::Button>) {
          return button_parts(state, row, kind, key);
        } else if constexpr (std::is_same_v<K, row_kind::Link>) {
          return link_parts(state, row, qor::share_fn<void()>([target = kind.target] {
                              (void)qor_core::open_uri(target);
                            }),
                            kLinkIcon);
        } else if constexpr (std::is_same_v<K, row_kind::Navigation>) {
          return link_parts(state, row,
                            qor::share_fn<void()>([prefs, title = row.title, page = kind.page] {
                              // The title is read when the row is activated, so the opened page
                              // gets the title in its current wording.
                              open_settings_page(prefs, title.read_untracked(), page);
                            }),
                            kNavigationIcon);
        } else if constexpr (std::is_same_v<K, row_kind::Value>) {
          return value_parts(state, row, kind);
        } else if constexpr (std::is_same_v<K, row_kind::Caption>) {
          // This binding is in addition to the RowTitle one made in dialog_row_record. It uses the
          // same key, and text_update turns it into a CaptionText update.
          bind_text_target(state, row.title, {TextTargetKind::Caption, {}, key});
          return {{ShellRowTag::Caption, 0}};
        } else {
          // The last branch accepts Custom alone, so a new row kind without a branch of its own
          // fails to compile.
          static_assert(std::is_same_v<K, row_kind::Custom>);
          // A missing builder gives a null piece. The slot is registered all the same, but an id
          // is attached only to a piece that exists.
          AnyPiece piece = kind.build ? (*kind.build)() : nullptr;
          if (piece) piece = with_id(row, std::move(piece));
          return {{ShellRowTag::Slot,
                   register_slot(state, SlotMode::Fill, std::move(piece), nullptr, std::nullopt)}};
        }
      },
      row.kind);
}

}  // namespace

// Turns a changed text into the update for the place where it is shown. A page is addressed by its
// name, the other targets by their key: a RowTitle target with key 5 gives a RowTitle update for
// 5.
ShellUpdate text_update(const TextTarget& target, std::string text) {
  switch (target.kind) {
    case TextTargetKind::PageTitle:
      return {ShellUpdate::PageTitle{target.page, std::move(text)}};
    case TextTargetKind::GroupTitle:
      return {ShellUpdate::GroupTitle{target.key, std::move(text)}};
    case TextTargetKind::GroupDescription:
      return {ShellUpdate::GroupDescription{target.key, std::move(text)}};
    case TextTargetKind::RowTitle:
      return {ShellUpdate::RowTitle{target.key, std::move(text)}};
    case TextTargetKind::RowSubtitle:
      return {ShellUpdate::RowSubtitle{target.key, std::move(text)}};
    case TextTargetKind::Caption:
      // Captions leave the switch here and reach the return below, which also gives the function a
      // result on the path after the switch.
      break;
  }
  return {ShellUpdate::CaptionText{target.key, std::move(text)}};
}

// Makes the shared state of a slot and queues the request. No node is made yet: panel_build does
// that through slot_build once the panel's node exists to be the parent.
std::uint64_t register_slot(PanelBuildState& state, SlotMode mode, qor_core::AnyPiece piece,
                            Activation handler, std::optional<qor_core::ElementId> element_id) {
  auto slot = std::make_shared<SlotState>();
  slot->key = next_settings_key();
  slot->mode = mode;
  // The slot pointer is copied and not moved, because its key is still read on the next line.
  state.slots.push_back({std::move(element_id), slot, std::move(piece), std::move(handler)});
  return slot->key;
}

void bind_text_target(PanelBuildState& state, const TextSource& source, TextTarget target) {
  // A source without a producer is fixed text and needs no effect. Its text still reaches the
  // panel, since the records read it directly.
  if (source.producer() != nullptr) state.texts.emplace_back(source, std::move(target));
}

// Records the row as it is now and adds to state what later changes and events need, all under the
// one key taken here.
ShellRow dialog_row_record(const SharedPreferences& prefs, const SettingsRow& row,
                           PanelBuildState& state) {
  ShellRow record;
  record.key = next_settings_key();
  record.sensitive = enabled_now(row.enabled);
  // This must come before kind_parts, where a button with a busy source removes this entry and
  // adds its own. In the other order both would remain.
  if (row.enabled) state.sensitivities.emplace_back(record.key, *row.enabled);
  bind_text_target(state, row.title, {TextTargetKind::RowTitle, {}, record.key});
  if (row.subtitle) {
    bind_text_target(state, *row.subtitle, {TextTargetKind::RowSubtitle, {}, record.key});
  }
  RowParts parts = kind_parts(prefs, row, state, record.key);
  // Just the rows that have an activation enter the map. The move comes after kind_parts has given
  // its own copy to an anchor.
  if (parts.activation) state.activations[record.key] = std::move(parts.activation);
  record.kind = parts.kind;
  record.title = row.title.read_untracked();
  if (row.subtitle) record.subtitle = row.subtitle->read_untracked();
  record.suffix_icon = parts.suffix_icon;
  record.activatable = parts.activatable;
  record.error = parts.error;
  return record;
}

// Text that is not a number gives nothing, and the callers treat that differently: a row event is
// dropped, while a fill event goes to all fill slots.
std::optional<std::uint64_t> parse_event_key(std::string_view text) {
  return qor::parse_int<std::uint64_t>(text);
}

}  // namespace qor_piece_settings::detail
