#pragma once
// A settings row drawn natively: one "qor-piece-settings.row" node whose widget is an action row
// in a one-row list, with the row's control built as an ordinary piece and laid over the row's
// end. The props and update records the row renderer takes, and the piece that makes such nodes.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_piece_settings/settings_records.hpp"

namespace qor_piece_settings {

inline constexpr std::string_view kRowKind = "qor-piece-settings.row";
// Sent to a row node when its list reports the row activated.
inline constexpr std::string_view kActivateEvent = "qor-piece-settings:activate";

struct RowProps {
  std::string title;     // plain text
  std::string subtitle;  // empty: none
  std::uint64_t key = 0;
  std::optional<std::string_view> icon;  // a themed icon name shown after the text
  bool activatable = false;
  // The title is a caption: two title lines and the caption style.
  bool caption_only = false;
  bool sensitive = true;
  friend bool operator==(const RowProps&, const RowProps&) = default;
};

// A change to a built row: new title 0, new subtitle 1, new sensitivity 2.
struct RowUpdate {
  struct Title {
    std::string text;
    friend bool operator==(const Title&, const Title&) = default;
  };
  struct Subtitle {
    std::string text;
    friend bool operator==(const Subtitle&, const Subtitle&) = default;
  };
  struct Sensitive {
    bool on = true;
    friend bool operator==(const Sensitive&, const Sensitive&) = default;
  };
  using Change = std::variant<Title, Subtitle, Sensitive>;
  static_assert(std::variant_size_v<Change> == 3);

  Change change;
  friend bool operator==(const RowUpdate&, const RowUpdate&) = default;
};

// How a row makes room for its control.
struct RowLayoutParams {
  // The control is offered at least this width; none: the control is offered nothing.
  std::optional<double> min_control_width;
};

// Runs when the row is activated (its list's activation, or a tap on the node).
using RowActivation = qor::SharedFn<void()>;

class SettingsRowPiece {
 public:
  SettingsRowPiece(RowProps props, TextSource title)
      : props_(std::move(props)), title_(std::move(title)) {}

  SettingsRowPiece enabled(BoolSource source) && {
    enabled_ = std::move(source);
    return std::move(*this);
  }
  SettingsRowPiece layout(RowLayoutParams params) && {
    layout_ = params;
    return std::move(*this);
  }
  SettingsRowPiece subtitle(TextSource source) && {
    subtitle_ = std::move(source);
    return std::move(*this);
  }
  SettingsRowPiece suffix(qor_core::AnyPiece control) && {
    suffix_ = std::move(control);
    return std::move(*this);
  }
  SettingsRowPiece on_event(RowActivation handler) && {
    on_event_ = std::move(handler);
    return std::move(*this);
  }

  // Takes the next settings key for the props, creates the row node with the control under it,
  // follows reactive texts and the enabled condition, and registers the activation handler.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

  const RowProps& props() const noexcept { return props_; }

 private:
  std::optional<BoolSource> enabled_;
  RowLayoutParams layout_;
  RowProps props_;
  TextSource title_;
  std::optional<TextSource> subtitle_;
  qor_core::AnyPiece suffix_;
  RowActivation on_event_;
};

// Whether the row's activation handler runs for this event: a tap, or the named activation.
bool is_row_activation(const qor_core::TreeEvent& event);

}  // namespace qor_piece_settings
