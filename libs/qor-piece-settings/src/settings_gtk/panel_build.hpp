#pragma once
// What the panel piece gathers while it walks the description: the slots to build, the texts and
// sensitivities that follow their sources, and the rows' activations. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/piece.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_piece_settings/settings_slots.hpp"

namespace qor_piece_settings::detail {

// Which text of the panel a reactive text feeds; numbered like the update that carries it.
enum class TextTargetKind : std::uint8_t {
  PageTitle = 1,
  GroupTitle = 2,
  GroupDescription = 3,
  RowTitle = 4,
  RowSubtitle = 5,
  Caption = 7,
};

struct TextTarget {
  TextTargetKind kind = TextTargetKind::RowTitle;
  std::string page;  // for a page title
  std::uint64_t key = 0;
};

// The update that shows `text` at `target`.
ShellUpdate text_update(const TextTarget& target, std::string text);

using Activation = qor::SharedFn<void()>;

struct PanelBuildState {
  std::vector<SlotRequest> slots;
  std::vector<std::pair<TextSource, TextTarget>> texts;
  std::vector<std::pair<std::uint64_t, BoolSource>> sensitivities;
  std::unordered_map<std::uint64_t, Activation> activations;
};

// Takes the next key for a new slot of `mode` and appends its request; answers the key.
std::uint64_t register_slot(PanelBuildState& state, SlotMode mode, qor_core::AnyPiece piece,
                            Activation handler, std::optional<qor_core::ElementId> element_id);
// Follows `source` at `target` when it is reactive; a fixed text never changes.
void bind_text_target(PanelBuildState& state, const TextSource& source, TextTarget target);

// The record of one row, with its control slot, activation and bindings.
ShellRow dialog_row_record(const SharedPreferences& prefs, const SettingsRow& row,
                           PanelBuildState& state);

// Reads a key sent as decimal text: an optional "+", then digits, no overflow.
std::optional<std::uint64_t> parse_event_key(std::string_view text);

}  // namespace qor_piece_settings::detail
