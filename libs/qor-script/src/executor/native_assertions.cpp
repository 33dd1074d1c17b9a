// assert_frame, assert_native and a11y_audit: what the element tree says against what the
// native widget shows. A native field the backend cannot read is reported as unread, not failed.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "executor/arms.hpp"
#include "executor/message_forms.hpp"

namespace qor_script::arms {
namespace {

using qor_core::NativeInspection;
using qor_core::Rect;

// The point positions are measured from. The default of 0, 0 leaves them as the host gives them.
struct Origin {
  double x = 0;
  double y = 0;
};

// Adds "{prefix} {field} {actual} ≠ {expected}" for each given field off by more than `t`.
void check_rect(const step::AssertFrame& want, const char* prefix, const Rect& rect, Origin origin,
                double t, std::vector<std::string>& failures) {
  // The origin is subtracted from x and y only, since a size does not depend on the reference
  // element.
  const std::pair<const char*, std::pair<std::optional<double>, double>> fields[] = {
      {"width", {want.width, rect.width}},
      {"height", {want.height, rect.height}},
      {"x", {want.x, rect.x - origin.x}},
      {"y", {want.y, rect.y - origin.y}},
  };
  for (const auto& [name, values] : fields) {
    const auto& [expected, actual] = values;
    if (!expected) continue;
    // Written as a negated "<=" so that a NaN difference fails too. With t = 1, an actual width of
    // 101 passes for an expected 100, and 101.5 fails.
    if (!(std::fabs(actual - *expected) <= t)) {
      failures.push_back(
          fmt::format("{} {} {:.1f} ≠ {}", prefix, name, actual, number_text(*expected)));
    }
  }
}

// Used for the element and for its reference. The failure may be retried, as a frame can still
// come with a later layout.
Response no_frame(const std::string& id) {
  return failure_reply(fmt::format("{} has no frame", quote_text(id)), true);
}

}  // namespace

// Checks the same expectations twice, against Qor's frame and against the native bounds, and
// gathers the deviations of both in one reply. Without native bounds Qor's frame alone decides,
// and the reply says that the native one was unread.
Response assert_frame(AutomationHost& host, const step::AssertFrame& want) {
  const double t = want.tolerance.value_or(1.0);
  StepResult<qor_core::NodeId> node = resolve_node(host, want.id);
  if (!node) return node.error();
  const std::optional<Rect> frame = host.frame(node.value());
  if (!frame) return no_frame(want.id);
  const std::optional<NativeInspection> native = host.inspect_widget(node.value());
  std::optional<Rect> native_rect = native ? native->bounds : std::nullopt;
  Origin origin;
  Origin native_origin;
  // Each side is measured from its own reference, Qor from Qor and native from native, so the two
  // need not share a coordinate system. An element at x 120 with its reference at x 100 is
  // compared as 20.
  if (want.relative_to) {
    StepResult<qor_core::NodeId> reference = resolve_node(host, *want.relative_to);
    if (!reference) return reference.error();
    const std::optional<Rect> reference_frame = host.frame(reference.value());
    if (!reference_frame) return no_frame(*want.relative_to);
    origin = {reference_frame->x, reference_frame->y};
    const std::optional<NativeInspection> reference_native = host.inspect_widget(reference.value());
    if (reference_native && reference_native->bounds) {
      native_origin = {reference_native->bounds->x, reference_native->bounds->y};
    } else {
      // Without native bounds for the reference, native positions cannot be made relative.
      // Dropping the rectangle skips the whole native check, sizes included, and leads to the
      // unread reply.
      native_rect.reset();
    }
  }
  std::vector<std::string> failures;
  check_rect(want, "Qor", *frame, origin, t, failures);
  if (native_rect) check_rect(want, "native", *native_rect, native_origin, t, failures);
  if (!failures.empty()) {
    return failure_reply(fmt::format("{}: {}", quote_text(want.id), fmt::join(failures, "; ")),
                         true);
  }
  if (native_rect) return plain_success();
  return success_with_data({{"unread", {"frame"}}});
}

// Compares only the fields the step gives. A field the native side does not report goes to the
// unread list, and one that differs goes to the mismatches.
Response assert_native(AutomationHost& host, const step::AssertNative& want) {
  StepResult<qor_core::NodeId> node = resolve_node(host, want.id);
  if (!node) return node.error();
  // A default inspection takes the place of a missing one, so the checks below need no separate
  // case for it.
  const NativeInspection native = host.inspect_widget(node.value()).value_or(NativeInspection{});
  // The enabled state is checked in Qor first and then natively with the other flags. A difference
  // here returns at once, before a native field is compared.
  if (want.enabled) {
    StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, want.id);
    if (!snapshot) return snapshot.error();
    if (snapshot.value().enabled != *want.enabled) {
      return failure_reply(fmt::format("{}: Qor has enabled={}, expected {}", quote_text(want.id),
                                       snapshot.value().enabled, *want.enabled),
                           true);
    }
  }
  std::vector<std::string> mismatches;
  std::vector<std::string> unread;
  const auto mismatch = [&](const char* field, const std::string& found,
                            const std::string& expected) {
    mismatches.push_back(fmt::format("native {} {} ≠ expected {}", field, found, expected));
  };
  // Isolation marks are stripped from both sides, so texts that differ only in them are equal. The
  // message shows both texts unstripped.
  if (want.text) {
    if (!native.text) {
      unread.emplace_back("text");
    } else if (strip_isolation_marks(*native.text) != strip_isolation_marks(*want.text)) {
      mismatch("text", quote_text(*native.text), quote_text(*want.text));
    }
  }
  // The tolerance is a thousandth of the expected value, but at least 0.001: an expected 2000
  // allows a difference of 2, an expected 0.5 allows 0.001.
  if (want.number) {
    if (!native.number) {
      unread.emplace_back("number");
    } else if (std::fabs(*native.number - *want.number) >
               std::max(std::fabs(*want.number), 1.0) * 0.001) {
      mismatch("number", number_text(*native.number), number_text(*want.number));
    }
  }
  // Pairs the expected flag with the native one. Both are optional: an empty first means not
  // asked, an empty second means not readable.
  const std::pair<const char*, std::pair<std::optional<bool>, std::optional<bool>>> flags[] = {
      {"checked", {want.checked, native.checked}},
      {"enabled", {want.enabled, native.enabled}},
      {"visible", {want.visible, native.visible}},
  };
  for (const auto& [field, values] : flags) {
    const auto& [expected, found] = values;
    if (!expected) continue;
    if (!found) {
      unread.emplace_back(field);
    } else if (*found != *expected) {
      mismatch(field, fmt::format("{}", *found), fmt::format("{}", *expected));
    }
  }
  // Mismatches come before unread fields, so a failure does not mention what was unread.
  if (!mismatches.empty()) {
    return failure_reply(fmt::format("{}: {}", quote_text(want.id), fmt::join(mismatches, "; ")),
                         true);
  }
  if (!unread.empty()) return success_with_data({{"unread", unread}});
  return plain_success();
}

// Compares what the tree declares with what the native side reports for the elements and gathers
// the differences into one final failure. With an id, only records of that id are looked at.
Response a11y_audit(AutomationHost& host, const step::A11yAudit& audit) {
  std::vector<qor_core::ElementReport> records = host.all_nodes();
  if (audit.id) {
    std::erase_if(records,
                  [&](const qor_core::ElementReport& r) { return r.element_id != *audit.id; });
    // Only an id that matches no record may be retried; an empty tree without an id passes.
    if (records.empty()) {
      return failure_reply(fmt::format("a11y_audit: no element {}", quote_text(*audit.id)), true);
    }
  }
  std::vector<std::string> failures;
  for (const qor_core::ElementReport& r : records) {
    const NativeInspection& native = r.native;
    // Visibility is optional, and an unknown one does not equal false, so such an element is still
    // audited. Only one known to be hidden is left out.
    if (!native.native_checks || native.visible == false) continue;
    const std::string& id = r.element_id;
    if (native.native_identifier != id) {
      failures.push_back(fmt::format("{}: native identifier {} ≠ {}", id,
                                     optional_text(native.native_identifier), quote_text(id)));
    }
    const qor_core::AccessibilityRole role = r.accessibility.role;
    constexpr qor_core::AccessibilityRole kNone = qor_core::AccessibilityRole::None;
    // A role of None on either side means there is nothing to compare. Heading levels are not
    // compared, and a native heading is written with level 0.
    if (role != kNone && native.native_role != kNone && role != native.native_role) {
      failures.push_back(fmt::format("{}: role {} ≠ expected {}", id,
                                     role_name(native.native_role, 0),
                                     role_name(role, r.accessibility.heading_level)));
    }
    // Checked only when the tree declares a label. A missing native label then counts as a
    // difference and is written None.
    if (r.accessibility.label && native.native_label != r.accessibility.label) {
      failures.push_back(fmt::format("{}: label {} ≠ expected {}", id,
                                     optional_text(native.native_label),
                                     quote_text(*r.accessibility.label)));
    }
    // Follows the same rule as the label: a native value without a declared one is no failure.
    if (r.accessibility.value_text && native.native_value != r.accessibility.value_text) {
      failures.push_back(fmt::format("{}: value {} ≠ expected {}", id,
                                     optional_text(native.native_value),
                                     quote_text(*r.accessibility.value_text)));
    }
  }
  if (failures.empty()) return plain_success();
  return failure_reply(fmt::format("a11y_audit: {}", fmt::join(failures, "; ")), false);
}

}  // namespace qor_script::arms
