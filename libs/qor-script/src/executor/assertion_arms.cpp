// The assertions on presence, texts, values, opened URLs, announcements and placeholders. Each
// looks once and never waits: a condition that may still come true is a retryable failure.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "executor/arms.hpp"
#include "executor/message_forms.hpp"

namespace qor_script::arms {

// The error side of a StepResult is itself a Response, so it is passed on unchanged, with its own
// text and retry flag.
Response assert_visible(AutomationHost& host, const step::AssertVisible& assert) {
  StepResult<qor::Unit> visible = require_visible_frame(host, assert.id);
  return visible ? plain_success() : visible.error();
}

Response assert_missing(AutomationHost& host, const step::AssertMissing& assert) {
  // Retryable on failure, since the element may still go away.
  if (!host.find_by_element_id(assert.id)) return plain_success();
  return failure_reply(fmt::format("element {} is present", quote_text(assert.id)), true);
}

Response assert_hidden(AutomationHost& host, const step::AssertHidden& assert) {
  const std::optional<qor_core::NodeId> node = host.find_by_element_id(assert.id);
  // An absent element counts as hidden.
  if (!node) return plain_success();
  const std::optional<qor_core::Rect> frame = host.frame(*node);
  // Written as "not greater than 0", so a NaN size counts as no area, like 0 and negative sizes.
  if (!frame || !(frame->width > 0) || !(frame->height > 0)) return plain_success();
  // The widget is asked last, because it can keep a laid-out frame while the toolkit does not show
  // it. Its answer counts only with native_checks set; otherwise the frame decides and the element
  // is reported as shown.
  const std::optional<qor_core::NativeInspection> native = host.inspect_widget(*node);
  if (native && native->native_checks && native->visible == false) return plain_success();
  return failure_reply(fmt::format("element {} is shown", quote_text(assert.id)), true);
}

Response assert_text(AutomationHost& host, const step::AssertText& assert) {
  StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, assert.id);
  if (!snapshot) return snapshot.error();
  // Both sides lose the isolation marks, so a text built with arguments equals the same text
  // written plainly.
  const std::string found = strip_isolation_marks(snapshot.value().text);
  // A key without arguments is looked up with null. With neither key nor text the element's text
  // must be empty.
  const std::string expected =
      strip_isolation_marks(assert.key ? key_to_text(*assert.key, assert.args.value_or(nullptr))
                                       : assert.text.value_or(std::string()));
  if (found == expected) return plain_success();
  return failure_reply(fmt::format("{}: expected {}, found {}", quote_text(assert.id),
                                   quote_text(expected), quote_text(found)),
                       true);
}

Response assert_value(AutomationHost& host, const step::AssertValue& assert) {
  StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, assert.id);
  if (!snapshot) return snapshot.error();
  const qor_core::NodeSnapshot& probe = snapshot.value();
  const nlohmann::json& value = assert.value;
  bool equal = false;
  if (value.is_string()) {
    equal = strip_isolation_marks(probe.text) ==
            strip_isolation_marks(value.get_ref<const std::string&>());
  } else if (value.is_number()) {
    // The difference must stay below one half: for an expected 3, a probe value of 3.4 passes and
    // 3.5 fails. A NaN on the probe fails too.
    equal = std::fabs(probe.value - value.get<double>()) < 0.5;
  } else if (value.is_boolean()) {
    equal = probe.on == value.get<bool>();
  }
  // Null, an array or an object matches no branch above, so equal stays false and the assertion
  // fails.
  if (equal) return plain_success();
  // Shows text, value and flag whichever was compared, so an expected value of the wrong JSON type
  // can be spotted from the message.
  return failure_reply(
      fmt::format("{}: expected {}, probe text={} value={} flag={}", quote_text(assert.id),
                  value.dump(), quote_text(probe.text), number_text(probe.value), probe.on),
      true);
}

Response assert_opened_url(AutomationHost& host, const step::AssertOpenedUrl& assert) {
  const std::vector<std::string> opened = host.opened_urls();
  // The whole URL must be equal, character for character; a prefix or a differing trailing slash
  // does not match.
  if (std::find(opened.begin(), opened.end(), assert.url) != opened.end()) return plain_success();
  return failure_reply(
      fmt::format("{} was not opened (opened: {})", quote_text(assert.url), text_list(opened)),
      true);
}

// Compares whole announcements, not parts of them, and any one in the host's list will do. The
// failure message quotes the wanted text as given, marks included.
Response assert_announced(AutomationHost& host, const step::AssertAnnounced& assert) {
  const std::vector<std::string> announced = host.announcements();
  const std::string wanted = strip_isolation_marks(assert.text);
  // A localized announcement carries the marks around its arguments, so both sides lose them.
  if (std::any_of(announced.begin(), announced.end(), [&](const std::string& entry) {
        return strip_isolation_marks(entry) == wanted;
      })) {
    return plain_success();
  }
  return failure_reply(fmt::format("{} was not announced (announced: {})", quote_text(assert.text),
                                   text_list(announced)),
                       true);
}

Response assert_no_placeholders(AutomationHost& host, const step::AssertNoPlaceholders& assert) {
  std::vector<std::string> kinds = host.missing_renderer_kinds();
  // Filters this function's own list. With "map" and "video" missing and "map" allowed, only
  // "video" is reported; if both are allowed the assertion passes.
  std::erase_if(kinds, [&](const std::string& kind) {
    return std::find(assert.allow.begin(), assert.allow.end(), kind) != assert.allow.end();
  });
  if (kinds.empty()) return plain_success();
  return failure_reply(
      fmt::format("rendered a placeholder for {} — no renderer on this backend. Enable the "
                  "piece's feature for this toolkit, or add the kind to `allow:` if the gap is "
                  "intended.",
                  fmt::join(kinds, ", ")),
      true);
}

}  // namespace qor_script::arms
