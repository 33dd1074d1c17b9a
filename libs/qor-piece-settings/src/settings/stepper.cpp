// The stepper control of settings rows: "−", the value as a whole number, "+".
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"

namespace qor_piece_settings {
namespace {

constexpr std::string_view kMinus = "−";  // U+2212
constexpr std::string_view kPlus = "+";

// Towards zero, saturating at the 64-bit limits; not a number gives 0.
std::string whole_number_text(double value) {
  // Comes first because every comparison below is false for such a value, and converting it to an
  // integer would be undefined.
  if (std::isnan(value)) return "0";
  // A double holds 2^63 exactly, but not the largest 64-bit integer, 2^63 - 1, so the limits are
  // tested against this.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // The two tests differ on purpose: 2^63 is one past the largest integer and must saturate, while
  // -2^63 is itself the smallest and converts. Inside the limits the cast drops the fraction, so
  // 2.9 gives "2" and -2.9 gives "-2".
  if (value >= kTwoTo63) return std::to_string(std::numeric_limits<std::int64_t>::max());
  if (value < -kTwoTo63) return std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(value));
}

// A row without an enabled source counts as enabled.
bool allowed(const std::optional<BoolSource>& enabled) { return !enabled || enabled->read(); }

}  // namespace

StepperButtons stepper_buttons(qor_reactive::Signal<double> value, double step, double minimum,
                               double maximum, std::optional<BoolSource> enabled) {
  qor_pieces::Button decrement =
      qor_pieces::Button(std::string(kMinus))
          .on_press(qor::share_fn<void()>([value, step, minimum] {
            // The value is read at the press, so each press steps from the current value,
            // including a change made elsewhere.
            double next = value.get_untracked() - step;
            // The last step may be shorter than the others: from 1 with a step of 2 and a minimum
            // of 0, the result is 0 and not -1.
            if (!std::isnan(minimum)) next = std::max(next, minimum);
            value.set(next);
          }))
          .enabled(qor_pieces::Source<bool>::reactive([value, minimum, enabled] {
            // The row's own source is read first and every time, so the button follows it even
            // while it is off. The value is read only when the row is on, which is enough, as
            // turning it on evaluates this again.
            const bool on = allowed(enabled);
            return on && value.get() > minimum;
          }));
  qor_pieces::Button increment =
      qor_pieces::Button(std::string(kPlus))
          .on_press(qor::share_fn<void()>([value, step, maximum] {
            double next = value.get_untracked() + step;
            // From 9 with a step of 2 and a maximum of 10 this gives 10, and the button then turns
            // off because the value is no longer below the maximum.
            if (!std::isnan(maximum)) next = std::min(next, maximum);
            value.set(next);
          }))
          .enabled(qor_pieces::Source<bool>::reactive([value, maximum, enabled] {
            const bool on = allowed(enabled);
            return on && value.get() < maximum;
          }));
  return {qor_core::box_piece(std::move(decrement)), qor_core::box_piece(std::move(increment))};
}

// The label shows whole numbers while the signal keeps its fraction: a step of 0.5 from 1 stores
// 1.5 and still shows "1".
qor_core::AnyPiece stepper_control(qor_reactive::Signal<double> value, StepperButtons buttons,
                                   const std::optional<qor_core::ElementId>& row_id) {
  qor_core::AnyPiece label =
      qor_core::box_piece(qor_pieces::Label(qor_pieces::Source<std::string>::reactive(
          [value] { return whole_number_text(value.get()); })));
  std::vector<qor_core::AnyPiece> parts;
  // The row's own id goes to the label, and each button gets a key made from that id's text, so
  // the three can be told apart. Without a row id none of them gets one.
  if (row_id) {
    parts.push_back(qor_pieces::decorate(std::move(buttons.decrement))
                        .id(qor_core::encode_element_key(kPrefDecrementIdDecl, row_id->text))
                        .into_any());
    parts.push_back(with_row_id(row_id, std::move(label)));
    parts.push_back(qor_pieces::decorate(std::move(buttons.increment))
                        .id(qor_core::encode_element_key(kPrefIncrementIdDecl, row_id->text))
                        .into_any());
  } else {
    // Same order as above: minus, value, plus.
    parts.push_back(std::move(buttons.decrement));
    parts.push_back(std::move(label));
    parts.push_back(std::move(buttons.increment));
  }
  return qor_core::box_piece(qor_pieces::HStack(std::move(parts), qor_pieces::HStackFlow::line(), 8,
                                                qor_pieces::CrossAlignment::Center));
}

}  // namespace qor_piece_settings
