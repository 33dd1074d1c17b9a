#pragma once
// The changes a piece makes to its native view after creation, one record per native kind. Each
// is a tagged choice whose alternative index is its kind number; the tree copies what it knows
// of a record into the node's value snapshot and hands every record to the backend unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/color.hpp"
#include "qor_core/label_runs.hpp"
#include "qor_core/props.hpp"

namespace qor_core {

struct LabelUpdate {
  struct Text {  // 0
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Color {  // 1
    ColorChange color;
    friend bool operator==(const Color&, const Color&) = default;
  };
  struct Style {  // 2: the text style alone, the text stays
    LabelTextStyle style;
    friend bool operator==(const Style&, const Style&) = default;
  };
  struct TextAndRuns {  // 3: the text with its styled runs (none: plain)
    std::string text;
    std::vector<LabelRun> runs;
    friend bool operator==(const TextAndRuns&, const TextAndRuns&) = default;
  };
  using Change = std::variant<Text, Color, Style, TextAndRuns>;
  static_assert(std::variant_size_v<Change> == 4);
  Change change;
  friend bool operator==(const LabelUpdate&, const LabelUpdate&) = default;
};

struct ButtonUpdate {
  struct Title {  // 0
    std::string text;
    friend bool operator==(const Title&, const Title&) = default;
  };
  struct Content {  // 1: the title with an icon, shown alone when `icon_only`
    std::string text;
    std::optional<ButtonIcon> icon;
    bool icon_only = false;
    friend bool operator==(const Content&, const Content&) = default;
  };
  struct Enabled {  // 2
    bool enabled = true;
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  struct On {  // 3
    bool on = false;
    friend bool operator==(const On&, const On&) = default;
  };
  struct Style {  // 4
    ButtonStyle style;
    friend bool operator==(const Style&, const Style&) = default;
  };
  using Change = std::variant<Title, Content, Enabled, On, Style>;
  static_assert(std::variant_size_v<Change> == 5);
  Change change;
  friend bool operator==(const ButtonUpdate&, const ButtonUpdate&) = default;
};

struct ToggleUpdate {
  struct On {  // 0
    bool on = false;
    friend bool operator==(const On&, const On&) = default;
  };
  struct Enabled {  // 1
    bool enabled = true;
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  using Change = std::variant<On, Enabled>;
  static_assert(std::variant_size_v<Change> == 2);
  Change change;
  friend bool operator==(const ToggleUpdate&, const ToggleUpdate&) = default;
};

struct SliderUpdate {
  struct Value {  // 0
    double value = 0;
    friend bool operator==(const Value&, const Value&) = default;
  };
  struct Enabled {  // 1
    bool enabled = true;
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  using Change = std::variant<Value, Enabled>;
  static_assert(std::variant_size_v<Change> == 2);
  Change change;
  friend bool operator==(const SliderUpdate&, const SliderUpdate&) = default;
};

struct PickerUpdate {
  struct Selected {  // 0
    std::uint64_t index = 0;
    friend bool operator==(const Selected&, const Selected&) = default;
  };
  struct Options {  // 1
    std::vector<std::string> options;
    friend bool operator==(const Options&, const Options&) = default;
  };
  struct Enabled {  // 2
    bool enabled = true;
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  using Change = std::variant<Selected, Options, Enabled>;
  static_assert(std::variant_size_v<Change> == 3);
  Change change;
  friend bool operator==(const PickerUpdate&, const PickerUpdate&) = default;
};

struct TextAreaUpdate {
  struct Text {  // 0
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Editable {  // 1
    bool editable = true;
    friend bool operator==(const Editable&, const Editable&) = default;
  };
  using Change = std::variant<Text, Editable>;
  static_assert(std::variant_size_v<Change> == 2);
  Change change;
  friend bool operator==(const TextAreaUpdate&, const TextAreaUpdate&) = default;
};

struct ProgressUpdate {
  struct Indeterminate {  // 0
    friend bool operator==(const Indeterminate&, const Indeterminate&) = default;
  };
  struct Fraction {  // 1
    double fraction = 0;
    friend bool operator==(const Fraction&, const Fraction&) = default;
  };
  struct Spinning {  // 2: an indeterminate indicator turns or stands still
    bool spinning = false;
    friend bool operator==(const Spinning&, const Spinning&) = default;
  };
  using Change = std::variant<Indeterminate, Fraction, Spinning>;
  static_assert(std::variant_size_v<Change> == 3);
  Change change;
  friend bool operator==(const ProgressUpdate&, const ProgressUpdate&) = default;
};

struct TextFieldUpdate {
  struct Text {  // 0
    std::string text;
    bool skip = false;  // the change came from the field itself
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Placeholder {  // 1
    std::string placeholder;
    friend bool operator==(const Placeholder&, const Placeholder&) = default;
  };
  struct Enabled {  // 2
    bool enabled = true;
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  using Change = std::variant<Text, Placeholder, Enabled>;
  static_assert(std::variant_size_v<Change> == 3);
  Change change;
  friend bool operator==(const TextFieldUpdate&, const TextFieldUpdate&) = default;
};

// A nav menu's shown state, as its piece follows the application's flag.
struct NavMenuShown {
  bool shown = false;
  friend bool operator==(const NavMenuShown&, const NavMenuShown&) = default;
};

// The progress a nav menu shows beside its rows; a row without a fraction shows none.
struct NavMenuProgress {
  struct Row {
    std::uint64_t position = 0;
    std::optional<double> fraction;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  friend bool operator==(const NavMenuProgress&, const NavMenuProgress&) = default;
};

struct NavMenuUpdate {
  struct Content {  // 0: the menu's whole content, rows in display order, and its selection
    NavMenuProps menu;
    // The rows whose data differ from the content sent before, when only row data changed;
    // none when rows were added, removed, moved or regrouped, and the whole list is rebuilt.
    std::optional<std::vector<std::uint64_t>> changed_rows;
    friend bool operator==(const Content&, const Content&) = default;
  };
  struct Badge {  // 1
    std::uint64_t index = 0;
    std::optional<std::string> badge;
    friend bool operator==(const Badge&, const Badge&) = default;
  };
  struct Enabled {  // 2
    std::uint64_t index = 0;
    bool enabled = true;
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  struct Select {  // 3
    std::optional<std::uint64_t> index;
    friend bool operator==(const Select&, const Select&) = default;
  };
  using Change = std::variant<Content, Badge, Enabled, Select>;
  static_assert(std::variant_size_v<Change> == 4);
  Change change;
  friend bool operator==(const NavMenuUpdate&, const NavMenuUpdate&) = default;
};

}  // namespace qor_core
