#pragma once
// The choice input: a fixed or reactive list of options, one of which is kept in two-way
// agreement with a bound value. Its build creates one "qor.picker" node; the option, selection
// and enabled effects keep it current and a handler writes the user's choice back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {

using qor_core::PickerStyle;

template <class V>
struct PickerOption {
  V value;
  Source<std::string> label;  // a closure (`label_from_text`) follows the language
};

// A fixed list, or a closure producing the list from what it reads.
template <class V>
using PickerOptions =
    std::variant<std::vector<PickerOption<V>>, qor::SharedFn<std::vector<PickerOption<V>>()>>;

template <class V>
struct ResolvedOptions {
  std::vector<V> values;
  std::vector<std::string> labels;
};

// The values and labels of `options` now; `tracked` records what a producer and the labels read.
template <class V>
ResolvedOptions<V> resolve_picker_options(const PickerOptions<V>& options, bool tracked) {
  const auto resolve = [&](const std::vector<PickerOption<V>>& list) {
    ResolvedOptions<V> out;
    out.values.reserve(list.size());
    out.labels.reserve(list.size());
    for (const PickerOption<V>& option : list) {
      out.values.push_back(option.value);
      out.labels.push_back(tracked ? option.label.read() : option.label.read_untracked());
    }
    return out;
  };
  if (const auto* list = std::get_if<0>(&options)) return resolve(*list);
  const auto& producer = std::get<1>(options);
  if (tracked) return resolve((*producer)());
  return resolve(qor_reactive::untracked([&] { return (*producer)(); }));
}

// The picker's bound value: reads may give no value (a record not there).
template <class V>
struct PickerBinding {
  qor::SharedFn<std::optional<V>()> get;            // tracked
  qor::SharedFn<std::optional<V>()> get_untracked;  // recording no dependency
  qor::SharedFn<void(V)> set;
};

namespace detail {

// Sends one picker patch; a selection relayouts only a drop-down.
void send_picker_patch(qor_core::NodeId node, qor_core::PickerUpdate patch, bool relayout);
void send_picker_selection(qor_core::NodeId node, std::uint64_t position, PickerStyle style);
qor_core::NodeId add_picker_node(qor_core::NodeId parent, qor_core::PickerProps props);
// Registers the handler of selection events: `choose(position)` for each chosen position.
void add_picker_handler(qor_core::NodeId node, qor::UniqueFunction<void(std::uint64_t)> choose);

// Where the bound value sits among the options (none when it matches none), and the position
// the widget showed when that was computed.
struct Placement {
  std::optional<std::uint64_t> at;
  std::optional<std::uint64_t> shown;
  friend bool operator==(const Placement&, const Placement&) = default;
};

template <class V>
std::optional<std::uint64_t> position_of(const std::vector<V>& values,
                                         const std::optional<V>& value) {
  if (!value) return std::nullopt;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == *value) return i;
  }
  return std::nullopt;
}

}  // namespace detail

template <class V>
class Picker : public Decoratable<Picker<V>> {
 public:
  // `value` is any handle with `get`, `get_untracked` (giving a V or an optional V) and `set(V)`.
  template <class H>
  Picker(PickerOptions<V> options, H value) : options_(std::move(options)) {
    value_.get =
        qor::share_fn<std::optional<V>()>([value] { return std::optional<V>(value.get()); });
    value_.get_untracked = qor::share_fn<std::optional<V>()>(
        [value] { return std::optional<V>(value.get_untracked()); });
    value_.set = qor::share_fn<void(V)>([value](V chosen) { value.set(std::move(chosen)); });
  }

  Picker enabled(Source<bool> enabled) && {
    enabled_ = std::move(enabled);
    return std::move(*this);
  }
  Picker style(PickerStyle style) && {
    style_ = style;
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  PickerOptions<V> options_;
  PickerBinding<V> value_;
  Source<bool> enabled_{true};
  PickerStyle style_ = PickerStyle::DropDown;
};

template <class V>
qor_core::NodeId Picker<V>::build(qor_core::NodeId parent) && {
  using Values = std::shared_ptr<qor::BorrowCell<std::vector<V>>>;
  ResolvedOptions<V> resolved = resolve_picker_options(options_, false);
  const Values values =
      std::make_shared<qor::BorrowCell<std::vector<V>>>(std::move(resolved.values));
  const std::optional<std::uint64_t> found =
      detail::position_of(*values->borrow(), (*value_.get_untracked)());
  const std::uint64_t position = found.value_or(0);
  const bool has_options = !values->borrow()->empty();
  const bool enabled = enabled_.read_untracked() && has_options;

  qor_core::PickerProps props;
  props.options = resolved.labels;
  props.selected = position;
  props.enabled = enabled;
  props.style = style_;
  const qor_core::NodeId node = detail::add_picker_node(parent, std::move(props));
  const PickerStyle style = style_;
  // The position the widget shows, as far as the picker knows; none after the value left the
  // options.
  const auto shown = std::make_shared<qor::BorrowCell<std::optional<std::uint64_t>>>(position);

  qor_reactive::Effect::sync_from(
      enabled,
      [enabled_source = enabled_, values] {
        return enabled_source.read() && !values->borrow()->empty();
      },
      [node](bool flag) {
        detail::send_picker_patch(node, {qor_core::PickerUpdate::Enabled{flag}}, false);
      });
  qor_reactive::Effect::sync_from(
      std::move(resolved.labels),
      [options = options_, values] {
        ResolvedOptions<V> next = resolve_picker_options(options, true);
        *values->borrow_mut() = std::move(next.values);
        return std::move(next.labels);
      },
      [node, values, shown, get = value_.get_untracked,
       style](const std::vector<std::string>& labels) {
        detail::send_picker_patch(node, {qor_core::PickerUpdate::Options{labels}}, true);
        const std::optional<V> value = (*get)();
        std::optional<std::uint64_t> at;
        {
          auto list = values->borrow();
          at = detail::position_of(*list, value);
        }
        if (!at) return;
        detail::send_picker_selection(node, *at, style);
        *shown->borrow_mut() = at;
      });
  // The selection effect compares the shown position too: after the option effect moved the
  // widget, a value at this effect's last position may no longer be the one shown.
  qor_reactive::Effect::sync_from(
      detail::Placement{position, position},
      [values, shown, get = value_.get] {
        const std::optional<V> value = (*get)();
        return detail::Placement{detail::position_of(*values->borrow(), value), *shown->borrow()};
      },
      [node, style, shown](const detail::Placement& placement) {
        const std::optional<std::uint64_t>& at = placement.at;
        if (!at) {
          // The native selection stays; a later match is sent again.
          *shown->borrow_mut() = std::nullopt;
        } else if (*shown->borrow() != at) {
          detail::send_picker_selection(node, *at, style);
          *shown->borrow_mut() = at;
        }
      });
  detail::add_picker_handler(node, [values, shown, set = value_.set](std::uint64_t chosen) {
    std::optional<V> value;
    {
      auto list = values->borrow();
      if (chosen < list->size()) value = (*list)[chosen];
    }
    if (!value) return;
    // The widget shows the choice already; the value written back sends nothing.
    *shown->borrow_mut() = chosen;
    (*set)(std::move(*value));
  });
  return node;
}

}  // namespace qor_pieces
