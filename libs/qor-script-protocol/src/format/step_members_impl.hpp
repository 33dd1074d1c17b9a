/*
 * Describes the members of each step type as a constexpr tuple, found through Members<S>::list.
 * The reader and the writer turn every tuple position into a small function of its own, using
 * kMemberCount as the bound. Names serve the object form of a step, while the tuple order serves
 * the array form, so reordering a list changes which element fills which field.
 */
#pragma once
// The member table of every operation: name, field and how the member is read and written.
// Reading and writing walk these tables, so a member is declared in exactly one place.

#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "qor_script_protocol/step.hpp"

namespace qor_script_protocol::detail {

// The reader acts only on kRequired, and the writer acts only on kWrittenWhenTrue. A member with
// the last rule may therefore be missing on input, just like a defaulted one.
enum MemberRule : std::uint8_t {
  kDefaulted = 0,       // may be left out: an optional stays absent, others keep their default
  kRequired = 1,        // absence is "missing field"
  kWrittenWhenTrue = 2  // a bool written only when true
};

// Both types are parameters because the fields of one step differ in type; this is also why the
// lists are tuples and not arrays.
template <class S, class T>
struct Member {
  std::string_view name;
  // Applied to a mutable step when reading and to a const one when writing.
  T S::*field;
  MemberRule rule;
};

// Only presence is checked by this rule. Whether null is acceptable depends on the reader for T:
// the arbitrary JSON value of AssertValue takes it.
template <class S, class T>
constexpr Member<S, T> required(std::string_view name, T S::*field) {
  return {name, field, kRequired};
}
// For an optional field, null on input counts as absent, and an unset one is written as null. A
// plain field that is left out keeps what S{} gave it.
template <class S, class T>
constexpr Member<S, T> member(std::string_view name, T S::*field) {
  return {name, field, kDefaulted};
}
// Takes plain bool fields only. An explicit false is still accepted on input but is not written
// back.
template <class S>
constexpr Member<S, bool> when_true(std::string_view name, bool S::*field) {
  return {name, field, kWrittenWhenTrue};
}

// The fallback for step types without an entry below: they have no members, so writing gives just
// `op`, and the array form refuses anything after the op. A new step type with fields needs its
// own entry, since the compiler accepts it without one.
template <class S>
struct Members {
  static constexpr std::tuple<> list{};
};

// The alias T exists so that entries can say &T::id without repeating the step type.
#define QOR_STEP_MEMBERS(S, ...)                               \
  template <>                                                  \
  struct Members<step::S> {                                    \
    using T = step::S;                                         \
    static constexpr auto list = std::make_tuple(__VA_ARGS__); \
  }

// In the array form the element after the op is `id` and the next one is `timeout_secs`; the
// second may be left off the end.
QOR_STEP_MEMBERS(WaitFor, required("id", &T::id), member("timeout_secs", &T::timeout_secs));
QOR_STEP_MEMBERS(MemoryUsage, member("fail_if_above", &T::fail_if_above));
QOR_STEP_MEMBERS(MemoryWatch, required("interval_ms", &T::interval_ms));
QOR_STEP_MEMBERS(ScrollTo, required("id", &T::id), member("edge", &T::edge), member("x", &T::x),
                 member("y", &T::y));
QOR_STEP_MEMBERS(Tap, required("id", &T::id), member("if_present", &T::if_present),
                 member("repeat", &T::repeat), member("at", &T::at),
                 member("modifiers", &T::modifiers));
QOR_STEP_MEMBERS(Key, required("key", &T::key), member("id", &T::id),
                 member("modifiers", &T::modifiers));
QOR_STEP_MEMBERS(Drag, required("id", &T::id), required("from", &T::from), required("to", &T::to),
                 member("steps", &T::steps), member("modifiers", &T::modifiers));
QOR_STEP_MEMBERS(Hover, required("id", &T::id), member("at", &T::at), member("leave", &T::leave));
QOR_STEP_MEMBERS(Pan, required("id", &T::id), required("by", &T::by), member("steps", &T::steps));
QOR_STEP_MEMBERS(Pinch, required("id", &T::id), required("scale", &T::scale),
                 member("steps", &T::steps));
QOR_STEP_MEMBERS(Submit, required("id", &T::id));
QOR_STEP_MEMBERS(Input, required("id", &T::id), member("text", &T::text), member("key", &T::key),
                 member("args", &T::args));
QOR_STEP_MEMBERS(SetValue, required("id", &T::id), required("value", &T::value));
QOR_STEP_MEMBERS(Toggle, required("id", &T::id), member("value", &T::value));
QOR_STEP_MEMBERS(Activate, required("id", &T::id), required("index", &T::index));
// Unlike in Tap, a false if_present leaves no trace in the written step.
QOR_STEP_MEMBERS(Select, required("id", &T::id), required("index", &T::index),
                 when_true("if_present", &T::if_present));
QOR_STEP_MEMBERS(Reorder, required("id", &T::id), required("from", &T::from),
                 required("to", &T::to));
QOR_STEP_MEMBERS(Expand, required("id", &T::id), required("row", &T::row),
                 member("expanded", &T::expanded));
QOR_STEP_MEMBERS(TreeMove, required("id", &T::id), required("row", &T::row),
                 member("parent", &T::parent), member("index", &T::index));
QOR_STEP_MEMBERS(DeleteRow, required("id", &T::id), required("row", &T::row));
QOR_STEP_MEMBERS(SwipeRow, required("id", &T::id), required("row", &T::row),
                 member("edge", &T::edge), member("action", &T::action), member("label", &T::label),
                 member("key", &T::key));
// `contains` and `text` also decide the evidence class: with neither set, the step counts as
// observed, not as an assertion.
QOR_STEP_MEMBERS(WebEval, required("id", &T::id), required("script", &T::script),
                 member("contains", &T::contains), member("text", &T::text),
                 member("timeout_secs", &T::timeout_secs));
// `id` and `item_id` are looked up by these names when element ids are collected from a written
// step, so a rename has to be made there too.
QOR_STEP_MEMBERS(ContextMenu, required("id", &T::id), member("if_present", &T::if_present),
                 member("item_id", &T::item_id), member("item", &T::item), member("key", &T::key),
                 member("path", &T::path));
QOR_STEP_MEMBERS(Menu, member("id", &T::id), member("item", &T::item), member("key", &T::key),
                 member("path", &T::path));
// `item` is an element id here, although in Menu and ContextMenu the same name is not collected as
// one.
QOR_STEP_MEMBERS(Toolbar, required("item", &T::item), member("text", &T::text),
                 member("key", &T::key), member("args", &T::args), member("on", &T::on),
                 member("index", &T::index), member("submit", &T::submit));
QOR_STEP_MEMBERS(AssertVisible, required("id", &T::id));
QOR_STEP_MEMBERS(AssertMissing, required("id", &T::id));
QOR_STEP_MEMBERS(AssertHidden, required("id", &T::id));
QOR_STEP_MEMBERS(AssertText, required("id", &T::id), member("text", &T::text),
                 member("key", &T::key), member("args", &T::args),
                 member("timeout_secs", &T::timeout_secs));
QOR_STEP_MEMBERS(AssertValue, required("id", &T::id), required("value", &T::value));
// `relative_to` names a second element, and step_element_ids finds it by this name.
QOR_STEP_MEMBERS(AssertFrame, required("id", &T::id), member("width", &T::width),
                 member("height", &T::height), member("x", &T::x), member("y", &T::y),
                 member("relative_to", &T::relative_to), member("tolerance", &T::tolerance));
QOR_STEP_MEMBERS(SamplePixel, required("id", &T::id), required("x", &T::x), required("y", &T::y),
                 required("color", &T::color), member("tolerance", &T::tolerance));
QOR_STEP_MEMBERS(AssertOpenedUrl, required("url", &T::url));
QOR_STEP_MEMBERS(AssertAnnounced, required("text", &T::text));
QOR_STEP_MEMBERS(AssertNative, required("id", &T::id), member("text", &T::text),
                 member("number", &T::number), member("checked", &T::checked),
                 member("enabled", &T::enabled), member("visible", &T::visible));
QOR_STEP_MEMBERS(AssertNoPlaceholders, member("allow", &T::allow));
QOR_STEP_MEMBERS(CloseWindow, member("window", &T::window));
QOR_STEP_MEMBERS(Screenshot, required("name", &T::name), member("window", &T::window),
                 member("in_process", &T::in_process));
QOR_STEP_MEMBERS(Pause, required("secs", &T::secs));
QOR_STEP_MEMBERS(DeepLink, required("url", &T::url));
QOR_STEP_MEMBERS(OpenUrl, required("url", &T::url));
QOR_STEP_MEMBERS(Navigate, required("route", &T::route));
// With `native` false the step has no members left, so its YAML entry is the op name with a null
// value.
QOR_STEP_MEMBERS(NavBack, when_true("native", &T::native));
QOR_STEP_MEMBERS(AssertRoute, required("route", &T::route));
QOR_STEP_MEMBERS(DialogMode, required("mode", &T::mode));
QOR_STEP_MEMBERS(AssertPresented, member("title", &T::title));
QOR_STEP_MEMBERS(Respond, member("button", &T::button), member("text", &T::text),
                 member("path", &T::path), member("dismiss", &T::dismiss));
QOR_STEP_MEMBERS(A11yAudit, member("id", &T::id));
QOR_STEP_MEMBERS(RunTests, member("filter", &T::filter), member("shots", &T::shots),
                 member("timeout_secs", &T::timeout_secs),
                 member("case_timeout_secs", &T::case_timeout_secs));
QOR_STEP_MEMBERS(Focus, required("id", &T::id), member("focused", &T::focused));
QOR_STEP_MEMBERS(AssertFocused, required("id", &T::id), member("focused", &T::focused));
QOR_STEP_MEMBERS(ExpectExit, member("within", &T::within));
QOR_STEP_MEMBERS(SizeClass, required("width", &T::width), member("height", &T::height));
QOR_STEP_MEMBERS(Resize, member("width", &T::width), member("height", &T::height),
                 member("restore", &T::restore));

#undef QOR_STEP_MEMBERS

template <class S>
constexpr std::size_t kMemberCount =
    std::tuple_size_v<std::remove_cv_t<decltype(Members<S>::list)>>;

}  // namespace qor_script_protocol::detail
