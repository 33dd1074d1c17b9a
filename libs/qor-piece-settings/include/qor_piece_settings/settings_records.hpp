#pragma once
// How an application describes its settings: sections of groups of rows, the providers through
// which other components add sections, and the About information. Plain values that hold no
// widgets; building them into pieces happens elsewhere. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/symbols.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_piece_settings {

// A title or label: a fixed text, or a shared closure read each time it is shown.
using TextSource = qor_pieces::Source<std::string>;
// A fixed flag or a shared closure.
using BoolSource = qor_pieces::Source<bool>;
using Predicate = qor::SharedFn<bool()>;
using PieceBuilder = qor::SharedFn<qor_core::AnyPiece()>;

// The reactive text of a localized text: it follows the language.
TextSource text_of(qor_localization_ui::LocalizedText text);

// The kinds of rows, each with the values it is bound to.
namespace row_kind {

struct Toggle {  // 0
  qor_reactive::Signal<bool> value;
};
struct Choice {  // 1
  std::vector<TextSource> options;
  qor_reactive::Signal<std::uint64_t> selection;
  // The options are shown as a row of their own instead of a menu.
  bool shown_inline = false;
};
struct Slider {  // 2
  std::optional<double> step;
  double minimum = 0;
  double maximum = 1;
  qor_reactive::Signal<double> value;
  qor::SharedFn<std::string(double)> format;  // null: the default text
};
struct Stepper {  // 3
  qor_reactive::Signal<double> value;
  double step = 1;
  double minimum = 0;
  double maximum = 0;
};
struct TextField {  // 4
  std::optional<TextSource> placeholder;
  qor_reactive::Signal<std::string> value;
  bool secure = false;
};
struct Button {  // 5
  std::optional<BoolSource> busy;
  // With a message the action waits for the user to confirm it.
  std::optional<TextSource> confirm_message;
  std::optional<TextSource> confirm_label;
  qor::SharedFn<void()> action;
  bool destructive = false;
};
struct Link {  // 6
  std::string target;
};
struct Navigation {  // 7
  PieceBuilder page;
};
struct Value {  // 8
  TextSource text;
  bool copyable = false;
};
struct Caption {};  // 9
struct Custom {     // 10
  PieceBuilder build;
};

}  // namespace row_kind

using SettingsRowKind =
    std::variant<row_kind::Toggle, row_kind::Choice, row_kind::Slider, row_kind::Stepper,
                 row_kind::TextField, row_kind::Button, row_kind::Link, row_kind::Navigation,
                 row_kind::Value, row_kind::Caption, row_kind::Custom>;
static_assert(std::variant_size_v<SettingsRowKind> == 11);

struct SettingsRow {
  SettingsRow(SettingsRowKind kind, TextSource title)
      : kind(std::move(kind)), title(std::move(title)) {}

  // A switch bound to the preference's signal, carrying "pref" keyed by the preference key.
  static SettingsRow toggle(const qor_part_preferences::TypedPref<bool>& pref,
                            qor_localization_ui::LocalizedText title);

  SettingsRow id(qor_core::ElementId id) && {
    element_id = std::move(id);
    return std::move(*this);
  }
  SettingsRow with_subtitle(TextSource text) && {
    subtitle = std::move(text);
    return std::move(*this);
  }
  SettingsRow with_enabled(BoolSource source) && {
    enabled = std::move(source);
    return std::move(*this);
  }
  SettingsRow with_visible(Predicate predicate) && {
    visible = std::move(predicate);
    return std::move(*this);
  }
  // Shown only where the backend supports `capability` at all.
  SettingsRow visible_if_supported(qor_core::Cap capability) &&;

  // Whether a group shows the row: no predicate, or one that answers true.
  bool is_visible() const { return !visible || (*visible)(); }

  std::optional<BoolSource> enabled;  // none: enabled
  SettingsRowKind kind;
  TextSource title;
  std::optional<TextSource> subtitle;
  std::optional<qor_core::ElementId> element_id;
  Predicate visible;  // null: visible
};

struct SettingsGroup {
  std::vector<SettingsRow> rows;
  std::optional<TextSource> title;
  std::optional<TextSource> footer;
};

// A built-in symbol or an icon name.
struct SymbolIcon {
  qor_core::Symbol symbol = qor_core::Symbol::Settings;
  friend bool operator==(const SymbolIcon&, const SymbolIcon&) = default;
};
using SectionIcon = std::variant<std::monostate, SymbolIcon, std::string>;

struct SettingsSection {
  SettingsSection(std::string id, qor_localization_ui::LocalizedText title);
  SettingsSection(std::string id, TextSource title);

  // Adds to the last group while it has neither title nor footer, else starts a new group.
  SettingsSection row(SettingsRow row) &&;
  SettingsSection group(SettingsGroup group) && {
    groups.push_back(std::move(group));
    return std::move(*this);
  }
  SettingsSection icon(std::string name) && {
    image = std::move(name);
    return std::move(*this);
  }
  SettingsSection symbol(qor_core::Symbol symbol) && {
    image = SymbolIcon{symbol};
    return std::move(*this);
  }
  SettingsSection with_subtitle(TextSource text) && {
    subtitle = std::move(text);
    return std::move(*this);
  }
  SettingsSection with_extra(PieceBuilder builder) && {
    extra = std::move(builder);
    return std::move(*this);
  }
  SettingsSection with_visible(Predicate predicate) && {
    visible = std::move(predicate);
    return std::move(*this);
  }
  SettingsSection with_order(std::int32_t value) && {
    order = value;
    return std::move(*this);
  }

  bool is_visible() const { return !visible || (*visible)(); }

  std::vector<SettingsGroup> groups;
  TextSource title;
  std::optional<TextSource> subtitle;
  SectionIcon image;
  std::string id;      // the section's route and the key of its element ids
  PieceBuilder extra;  // null: nothing below the groups
  Predicate visible;   // null: visible
  std::int32_t order = 0;
};

// A section another component contributes. Records are compared by address: the same record
// added twice contributes once.
struct SettingsProvider {
  std::string_view name;
  bool (*available)() = nullptr;
  SettingsSection (*build)() = nullptr;
  void (*on_install)() = nullptr;  // optional; called just before `build`
  std::int32_t order = 0;
};

struct AboutLink {
  TextSource label;
  std::string target;
};

struct AboutInfo {
  // Appends a link labelled with the framework's "website" text.
  AboutInfo website(std::string address) &&;
  AboutInfo link(TextSource label, std::string target) && {
    links.push_back(AboutLink{std::move(label), std::move(target)});
    return std::move(*this);
  }
  AboutInfo with_version(std::string text) && {
    version = std::move(text);
    return std::move(*this);
  }
  AboutInfo with_build(std::string text) && {
    build = std::move(text);
    return std::move(*this);
  }
  AboutInfo with_name(TextSource text) && {
    name = std::move(text);
    return std::move(*this);
  }

  std::vector<AboutLink> links;
  std::optional<std::string> version;
  std::optional<std::string> build;
  std::optional<std::string> privacy;
  std::optional<TextSource> name;
  std::optional<TextSource> tagline;
  std::optional<TextSource> copyright;
  std::optional<std::string> icon;
  std::optional<TextSource> acknowledgements;
  std::optional<TextSource> licenses;
  // A replacement for the whole About page; a null piece keeps the standard one.
  PieceBuilder custom_page;
};

}  // namespace qor_piece_settings
