// The operation catalogue's names and the step writer.

#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "qor/panic.hpp"
#include "qor_script_protocol/step.hpp"
#include "step_members_impl.hpp"

namespace qor_script_protocol {
namespace {

using nlohmann::json;

json to_value(const std::string& v) { return json(v); }
json to_value(bool v) { return json(v); }
// JSON has no infinity or NaN, so these become null.
json to_value(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
json to_value(std::uint64_t v) { return json(v); }
json to_value(std::uint32_t v) { return json(v); }
json to_value(std::uint8_t v) { return json(static_cast<std::uint64_t>(v)); }
json to_value(std::int64_t v) { return json(v); }
json to_value(const Point& v) { return json::array({to_value(v.x), to_value(v.y)}); }
json to_value(const Texts& v) { return json(v); }
json to_value(const json& v) { return v; }
json to_value(const MemorySize& v) { return json(v.bytes); }
json to_value(DialogMode v) { return json(v == DialogMode::Native ? "native" : "scripted"); }
json to_value(ScreenshotPolicy v) {
  switch (v) {
    case ScreenshotPolicy::Never:
      return json("never");
    case ScreenshotPolicy::OnFailure:
      // Leaves the switch so that the last return covers this value and gives every path a result.
      break;
    case ScreenshotPolicy::Always:
      return json("always");
  }
  return json("on-failure");
}
template <class T>
json to_value(const std::optional<T>& v) {
  // The overload for the inner type does the work, so an optional double that is set but not
  // finite is also written as null.
  return v ? to_value(*v) : json(nullptr);
}

}  // namespace

// Relies on kStepOps having the same order as the variant's alternatives.
std::string_view step_op_name(const Step& step) noexcept { return kStepOps[step.index()]; }

std::optional<std::size_t> step_tag(std::string_view op) noexcept {
  for (std::size_t tag = 0; tag < kStepOps.size(); ++tag) {
    if (kStepOps[tag] == op) return tag;
  }
  return std::nullopt;
}

// Turns "assert_text" into "AssertText": underscores vanish and a lowercase letter after one, or
// at the start, is raised. A tag outside the table throws, because of at().
std::string step_display_name(std::size_t tag) {
  std::string name;
  bool word_start = true;
  for (char c : kStepOps.at(tag)) {
    if (c == '_') {
      word_start = true;
      continue;
    }
    name.push_back(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    word_start = false;
  }
  return name;
}

namespace {

// One member of an operation with its writing erased to a plain function: the members are
// walked through tables rather than a visit instantiated per operation.
using MemberWriter = void (*)(const void* step, json& out);

template <class S, std::size_t I>
void write_member(const void* step, json& out) {
  constexpr auto m = std::get<I>(detail::Members<S>::list);
  const auto& field = static_cast<const S*>(step)->*(m.field);
  // The test has to be resolved at compile time, since `!field` does not compile for every field
  // type.
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, bool>) {
    if (m.rule == detail::kWrittenWhenTrue && !field) return;
  }
  out[std::string(m.name)] = to_value(field);
}

template <class S, std::size_t... I>
constexpr std::array<MemberWriter, sizeof...(I)> make_member_writers(std::index_sequence<I...>) {
  return {&write_member<S, I>...};
}

template <class S>
constexpr auto kMemberWriters =
    make_member_writers<S>(std::make_index_sequence<detail::kMemberCount<S>>());

struct OpWriter {
  // Gives a pointer to the held operation, or null if the step holds another one, so the writer
  // must be chosen by the step's own index.
  const void* (*alternative)(const Step&);
  std::span<const MemberWriter> members;
};

template <std::size_t Tag>
const void* alternative_of(const Step& step) {
  return std::get_if<Tag>(&step);
}

template <std::size_t... Tags>
constexpr std::array<OpWriter, sizeof...(Tags)> make_op_writers(std::index_sequence<Tags...>) {
  // The span refers to a constexpr table with static storage, so it stays valid for the whole run.
  return {OpWriter{&alternative_of<Tags>,
                   kMemberWriters<std::variant_alternative_t<Tags, StepVariant>>}...};
}

constexpr auto kOpWriters = make_op_writers(std::make_index_sequence<kStepOpCount>());

}  // namespace

json step_to_value(const Step& step) {
  json out = json::object();
  // Set before the members, so no member may be named `op` or it would replace this.
  out["op"] = step_op_name(step);
  const OpWriter& writer = kOpWriters[step.index()];
  const void* alternative = writer.alternative(step);
  for (const MemberWriter write : writer.members) write(alternative, out);
  return out;
}

// Looks for ids in the written form, so it covers every step type without a case for each. The
// order is fixed, unset ids are null and get skipped, and repeated ids are kept.
std::vector<std::string> step_element_ids(const Step& step) {
  const json value = step_to_value(step);
  if (!value.is_object()) qor::panic("serializable step");
  std::vector<std::string> ids;
  for (const char* name : {"id", "relative_to", "item_id"}) {
    const auto found = value.find(name);
    if (found != value.end() && found->is_string()) ids.push_back(found->get<std::string>());
  }
  // Handled by type because other steps use `item` for something that is not collected as an id.
  if (const auto* toolbar = std::get_if<step::Toolbar>(&step)) ids.push_back(toolbar->item);
  return ids;
}

}  // namespace qor_script_protocol
