// Reading a step from JSON text. The object form buffers every member but "op" as raw text, so
// a syntax error anywhere in the step is reported before any member error, while an unknown op
// is reported as soon as it is read.

#include <fmt/format.h>

#include <span>
#include <utility>

#include "qor/json_writer.hpp"
#include "qor/text.hpp"
#include "qor_script_protocol/memory_size.hpp"
#include "qor_script_protocol/step.hpp"
#include "step_members_impl.hpp"

namespace qor_script_protocol {
namespace {

using qor::JsonError;
using qor::JsonKind;
using qor::JsonPosition;
using qor::JsonRaw;
using qor::JsonReader;
using qor::JsonResult;
using qor::Unit;

// Carries an error from one result type to another, since a failed JsonResult<bool>, say, cannot
// be returned as a JsonResult<Step>.
template <class T>
JsonResult<T> fail(JsonError error) {
  return JsonResult<T>::failure(std::move(error));
}

constexpr std::string_view kStepExpected = "internally tagged enum Step";
constexpr std::string_view kPointExpected = "an array of length 2";

// Lists the operations in kStepOps order and clips the given name, so a huge string in the input
// cannot swell the message.
std::string unknown_op_text(std::string_view op) {
  std::string list;
  for (std::string_view name : kStepOps) {
    if (!list.empty()) list += ", ";
    list += fmt::format("`{}`", name);
  }
  return fmt::format("unknown variant `{}`, expected one of {}",
                     qor::clip_text(op, JsonReader::kMaxQuoted), list);
}

// Only a count of 1 is singular: "1 element", but "0 elements" and "5 elements".
std::string elements_text(std::size_t count) {
  return fmt::format("{} element{}", count, count == 1 ? "" : "s");
}

// ---- member types

JsonResult<Unit> read_into(JsonReader& r, std::string& out) {
  // As in the overloads below, `out` is assigned only after the read succeeded, so a failure
  // leaves the field as it was.
  JsonResult<std::string> v = r.read_string("a string");
  if (!v.ok()) return fail<Unit>(v.error());
  out = std::move(v).value();
  return Unit{};
}

JsonResult<Unit> read_into(JsonReader& r, bool& out) {
  const JsonResult<bool> v = r.read_bool("a boolean");
  if (!v.ok()) return fail<Unit>(v.error());
  out = v.value();
  return Unit{};
}

JsonResult<Unit> read_into(JsonReader& r, double& out) {
  const JsonResult<double> v = r.read_f64("f64");
  if (!v.ok()) return fail<Unit>(v.error());
  out = v.value();
  return Unit{};
}

template <class T>
JsonResult<Unit> read_unsigned(JsonReader& r, T& out, std::string_view expected) {
  // The largest T goes along as the limit, 255 for uint8_t, and the narrowing cast below relies on
  // it.
  const JsonResult<std::uint64_t> v = r.read_u64(expected, std::numeric_limits<T>::max());
  if (!v.ok()) return fail<Unit>(v.error());
  out = static_cast<T>(v.value());
  return Unit{};
}

JsonResult<Unit> read_into(JsonReader& r, std::uint64_t& out) {
  return read_unsigned(r, out, "u64");
}
JsonResult<Unit> read_into(JsonReader& r, std::uint32_t& out) {
  return read_unsigned(r, out, "u32");
}
JsonResult<Unit> read_into(JsonReader& r, std::uint8_t& out) { return read_unsigned(r, out, "u8"); }

JsonResult<Unit> read_into(JsonReader& r, std::int64_t& out) {
  const JsonResult<std::int64_t> v = r.read_i64("i64");
  if (!v.ok()) return fail<Unit>(v.error());
  out = v.value();
  return Unit{};
}

JsonResult<Unit> read_into(JsonReader& r, Point& out) {
  const JsonResult<Unit> begun = r.begin_array(kPointExpected);
  if (!begun.ok()) return begun;
  double coords[2] = {0, 0};
  std::size_t count = 0;
  while (true) {
    const JsonResult<bool> more = r.next_element();
    if (!more.ok()) return fail<Unit>(more.error());
    if (!more.value()) break;
    // Elements past the second are skipped but still counted. This keeps the index inside `coords`
    // and lets the error give the real length: [1, 2, 3] reports "invalid length 3".
    if (count < 2) {
      const JsonResult<Unit> coord = read_into(r, coords[count]);
      if (!coord.ok()) return coord;
    } else {
      const JsonResult<JsonRaw> extra = r.skip_value();
      if (!extra.ok()) return fail<Unit>(extra.error());
    }
    ++count;
  }
  if (count != 2) {
    return fail<Unit>(
        r.error_here(fmt::format("invalid length {}, expected {}", count, kPointExpected)));
  }
  out = Point{coords[0], coords[1]};
  return Unit{};
}

JsonResult<Unit> read_into(JsonReader& r, Texts& out) {
  const JsonResult<Unit> begun = r.begin_array("a sequence");
  if (!begun.ok()) return begun;
  // Collected aside, so a bad element halfway leaves `out` unchanged instead of half filled.
  Texts texts;
  while (true) {
    const JsonResult<bool> more = r.next_element();
    if (!more.ok()) return fail<Unit>(more.error());
    if (!more.value()) break;
    std::string text;
    const JsonResult<Unit> read = read_into(r, text);
    if (!read.ok()) return read;
    texts.push_back(std::move(text));
  }
  out = std::move(texts);
  return Unit{};
}

// `value` of assert_value: anything, null included.
JsonResult<Unit> read_into(JsonReader& r, nlohmann::json& out) {
  JsonResult<nlohmann::json> v = r.read_value();
  if (!v.ok()) return fail<Unit>(v.error());
  out = std::move(v).value();
  return Unit{};
}

// Checks the kind before reading, so that a list or a number is refused as a wrong type. It is
// reached through the optional JSON overload; a plain JSON field takes any value.
JsonResult<Unit> read_args(JsonReader& r, nlohmann::json& out) {
  const JsonResult<JsonKind> kind = r.peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  if (kind.value() != JsonKind::Object) return fail<Unit>(r.invalid_type("a map"));
  return read_into(r, out);
}

JsonResult<Unit> read_into(JsonReader& r, MemorySize& out) {
  // Remembered before the read, because by the time the value is judged the reader has moved past
  // it.
  const JsonPosition at = r.position();
  const JsonResult<nlohmann::json> v = r.read_value();
  if (!v.ok()) return fail<Unit>(v.error());
  const nlohmann::json& value = v.value();
  // An unsigned number is a count of bytes and a string goes through the size parser. Negative
  // numbers, fractions, null and the rest fall through to the last error.
  if (value.is_number_unsigned()) {
    out = MemorySize{value.get<std::uint64_t>()};
    return Unit{};
  }
  if (value.is_string()) {
    const std::optional<std::uint64_t> bytes =
        parse_memory_size(value.get_ref<const std::string&>());
    if (!bytes) {
      return fail<Unit>(r.error_at(at, std::string(kMemorySizeError)));
    }
    out = MemorySize{*bytes};
    return Unit{};
  }
  return fail<Unit>(r.error_at(at, "data did not match any variant of untagged enum Input"));
}

// Enumerations: the value's text, or a map with that text as its single key.
template <class E, std::size_t N>
JsonResult<Unit> read_enum(JsonReader& r, E& out, const std::array<std::string_view, N>& names,
                           std::string_view list) {
  const JsonResult<JsonKind> kind = r.peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  // Errors about the name or the number of keys point here, at the start of the value, even when
  // they are found later.
  const JsonPosition at = r.position();
  std::string name;
  if (kind.value() == JsonKind::String) {
    JsonResult<std::string> text = r.read_string("string or map");
    if (!text.ok()) return fail<Unit>(text.error());
    name = std::move(text).value();
  } else if (kind.value() == JsonKind::Object) {
    const JsonResult<Unit> begun = r.begin_object("string or map");
    if (!begun.ok()) return begun;
    JsonResult<std::optional<std::string>> key = r.next_member();
    if (!key.ok()) return fail<Unit>(key.error());
    // An empty map names no variant.
    if (!key.value()) {
      return fail<Unit>(r.error_at(at, "invalid value: map, expected map with a single key"));
    }
    name = *std::move(key).value();
    const JsonPosition value_at = r.position();
    const JsonResult<nlohmann::json> payload = r.read_value();
    if (!payload.ok()) return fail<Unit>(payload.error());
    const nlohmann::json& p = payload.value();
    // The variants carry no data, so {"native": null} and {"native": {}} mean the same as
    // "native", while {"native": 1} is refused.
    if (!(p.is_null() || (p.is_object() && p.empty()))) {
      std::string text;
      // The value has already been consumed, so it is turned back into text and reread at its old
      // position, which lets invalid_type describe it at the right place.
      qor::JsonWriter(text).value(p);
      JsonReader again = r.reread(JsonRaw{text, value_at});
      return fail<Unit>(again.invalid_type("unit variant"));
    }
    // Asking for another member finishes the map and also catches a second key.
    const JsonResult<std::optional<std::string>> more = r.next_member();
    if (!more.ok()) return fail<Unit>(more.error());
    if (more.value()) {
      return fail<Unit>(r.error_at(at, "invalid value: map, expected map with a single key"));
    }
  } else {
    return fail<Unit>(r.invalid_type("string or map"));
  }
  for (std::size_t k = 0; k < N; ++k) {
    if (names[k] == name) {
      // The position in `names` becomes the enumerator, so the table has to follow the enum's
      // order, counted from 0.
      out = static_cast<E>(k);
      return Unit{};
    }
  }
  return fail<Unit>(
      r.error_at(at, fmt::format("unknown variant `{}`, expected {}",
                                 qor::clip_text(name, JsonReader::kMaxQuoted), list)));
}

// Position 1, "scripted", is cast straight to the DialogMode with value 1.
constexpr std::array<std::string_view, 2> kDialogModes = {"native", "scripted"};
constexpr std::array<std::string_view, 3> kScreenshotPolicies = {"never", "on-failure", "always"};

JsonResult<Unit> read_into(JsonReader& r, DialogMode& out) {
  return read_enum(r, out, kDialogModes, "`native` or `scripted`");
}
// The list in the message is written by hand and has to change together with the name table.
JsonResult<Unit> read_into(JsonReader& r, ScreenshotPolicy& out) {
  return read_enum(r, out, kScreenshotPolicies, "one of `never`, `on-failure`, `always`");
}

// Optional members: null is absent.
template <class T>
JsonResult<Unit> read_into(JsonReader& r, std::optional<T>& out) {
  // Peeking leaves the value unread, so a null can be told apart before the reader for T gets to
  // see it.
  const JsonResult<JsonKind> kind = r.peek();
  if (!kind.ok()) return fail<Unit>(kind.error());
  if (kind.value() == JsonKind::Null) {
    out.reset();
    return r.read_null("null");
  }
  T value{};
  JsonResult<Unit> read = Unit{};
  // An optional JSON field holds arguments and must be a map, unlike a plain JSON field, which may
  // be anything.
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    read = read_args(r, value);
  } else {
    read = read_into(r, value);
  }
  if (!read.ok()) return read;
  out = std::move(value);
  return Unit{};
}

// ---- operations

// A step's entries other than "op", kept as raw text until the op is known. The array form
// leaves the names empty.
struct Buffered {
  std::string name;
  JsonRaw raw;
};

// One member of an operation with its reading erased to a plain function, so the member walk
// below is compiled once rather than once per operation.
struct MemberReader {
  std::string_view name;
  detail::MemberRule rule;
  // `step` must point to the same operation type the table was built for; the void pointer hides
  // any mismatch from the compiler.
  JsonResult<Unit> (*read)(JsonReader&, void* step);
};

template <class S, std::size_t I>
JsonResult<Unit> read_member(JsonReader& r, void* step) {
  // The type of the field selects the read_into overload, so a new field type needs an overload of
  // its own above.
  return read_into(r, static_cast<S*>(step)->*(std::get<I>(detail::Members<S>::list).field));
}

template <class S, std::size_t... I>
constexpr std::array<MemberReader, sizeof...(I)> make_member_readers(std::index_sequence<I...>) {
  return {MemberReader{std::get<I>(detail::Members<S>::list).name,
                       std::get<I>(detail::Members<S>::list).rule, &read_member<S, I>}...};
}

template <class S>
constexpr auto kMemberReaders =
    make_member_readers<S>(std::make_index_sequence<detail::kMemberCount<S>>());

// What every operation's reading starts from.
struct OpInput {
  // Both references point at locals of deserialize_step, so this is valid only during that call.
  // `end` is where the step stops, the place to report something missing.
  const JsonReader& parent;
  const std::vector<Buffered>& entries;
  bool array_form;
  JsonPosition end;
};

// Fills `step` (an operation of `tag` with `members`) from the buffered entries: the first
// error, or nothing when every member was taken.
std::optional<JsonError> read_members(const OpInput& in, std::span<const MemberReader> members,
                                      void* step, std::size_t tag) {
  const JsonReader& parent = in.parent;
  const std::vector<Buffered>& entries = in.entries;
  const std::size_t count = members.size();
  // In the object form entries are matched by name in the order they were written, so the first
  // bad one in the text is reported. A name that matches no member is ignored.
  if (!in.array_form) {
    // One bit for each position in the member table, which limits a table to 32 members; the
    // longest now has 7.
    std::uint32_t seen = 0;
    for (const Buffered& given : entries) {
      for (std::size_t index = 0; index < count; ++index) {
        const MemberReader& m = members[index];
        if (m.name != given.name) continue;
        // Checked before the value is read, so a repeated field is reported as a duplicate even
        // when its second value is also malformed.
        if (seen & (1u << index)) {
          return parent.error_at(given.raw.origin, fmt::format("duplicate field `{}`", m.name));
        }
        seen |= 1u << index;
        JsonReader r = parent.reread(given.raw);
        const JsonResult<Unit> read = m.read(r, step);
        if (!read.ok()) return read.error();
        break;
      }
    }
    // Runs after all entries, so a bad value is reported ahead of a missing field. Members that
    // are not required keep the defaults from the fresh step.
    for (std::size_t index = 0; index < count; ++index) {
      if (members[index].rule == detail::kRequired && !(seen & (1u << index))) {
        return parent.error_at(in.end, fmt::format("missing field `{}`", members[index].name));
      }
    }
    return std::nullopt;
  }
  // An operation without members gets its own wording; one with members reaches the length checks
  // below.
  if (count == 0 && !entries.empty()) {
    return parent.error_at(
        in.end, fmt::format("invalid length {}, expected 0 elements in sequence", entries.size()));
  }
  // In the array form position alone decides. Drag needs `id`, `from` and `to`, so three elements
  // are enough, while two fail at `to` with "invalid length 2" and "5 elements" as the expected
  // size.
  for (std::size_t index = 0; index < count; ++index) {
    const MemberReader& m = members[index];
    if (index >= entries.size()) {
      if (m.rule == detail::kRequired) {
        return parent.error_at(
            in.end, fmt::format("invalid length {}, expected struct variant Step::{} with {}",
                                entries.size(), step_display_name(tag), elements_text(count)));
      }
      // Goes on instead of stopping, since a required member could still follow an optional one.
      continue;
    }
    JsonReader r = parent.reread(entries[index].raw);
    const JsonResult<Unit> read = m.read(r, step);
    if (!read.ok()) return read.error();
  }
  // Surplus elements are refused only after the known ones were read, so a bad value among those
  // is reported first.
  if (entries.size() > count) {
    return parent.error_at(in.end, fmt::format("invalid length {}, expected {} in sequence",
                                               entries.size(), elements_text(count)));
  }
  return std::nullopt;
}

JsonResult<Step> accepted(Step&& step) { return JsonResult<Step>(std::move(step)); }

using OpReader = JsonResult<Step> (*)(const OpInput&);

// Starts from a default step, lets read_members fill it through a void pointer, then wraps it.
// Building by index and not by type makes the result's index equal the tag.
template <std::size_t Tag>
JsonResult<Step> read_operation(const OpInput& in) {
  using S = std::variant_alternative_t<Tag, StepVariant>;
  S out{};
  std::optional<JsonError> error = read_members(in, kMemberReaders<S>, &out, Tag);
  if (error) return JsonResult<Step>::failure(std::move(*error));
  return accepted(Step(std::in_place_index<Tag>, std::move(out)));
}

template <std::size_t... Tags>
constexpr std::array<OpReader, sizeof...(Tags)> make_op_readers(std::index_sequence<Tags...>) {
  return {&read_operation<Tags>...};
}

// Indexed by the tag from step_tag, so kStepOps and the variant must list the operations in the
// same order.
constexpr auto kOpReaders = make_op_readers(std::make_index_sequence<kStepOpCount>());

// The op value: a string naming one of the operations.
JsonResult<std::size_t> read_op(JsonReader& r) {
  // Taken first so that an unknown name is reported where it starts and not after it.
  const JsonPosition at = r.position();
  JsonResult<std::string> op = r.read_string("variant identifier");
  if (!op.ok()) return JsonResult<std::size_t>::failure(op.error());
  const std::optional<std::size_t> tag = step_tag(op.value());
  if (!tag) return JsonResult<std::size_t>::failure(r.error_at(at, unknown_op_text(op.value())));
  return *tag;
}

struct StepEntries {
  // Empty until the op is read; the callers use that to detect a second op, a missing op, or the
  // first array element.
  std::optional<std::size_t> tag;
  std::vector<Buffered> buffered;
};

// One entry of either form: the op when `is_op`, else any value kept as raw text under `name`.
JsonResult<Unit> take_entry(JsonReader& reader, bool is_op, std::string name,
                            StepEntries& entries) {
  if (is_op) {
    const JsonResult<std::size_t> op = read_op(reader);
    if (!op.ok()) return fail<Unit>(op.error());
    entries.tag = op.value();
    return Unit{};
  }
  const JsonResult<JsonRaw> raw = reader.skip_value();
  if (!raw.ok()) return fail<Unit>(raw.error());
  entries.buffered.push_back(Buffered{std::move(name), raw.value()});
  return Unit{};
}

}  // namespace

// Accepts an object with `op` at any position, or an array with the op first. Both forms end up as
// a tag and a list of raw entries, and the table then picks the typed reader.
JsonResult<Step> deserialize_step(JsonReader& reader) {
  const JsonResult<JsonKind> kind = reader.peek();
  if (!kind.ok()) return fail<Step>(kind.error());
  StepEntries entries;
  const bool array_form = kind.value() == JsonKind::Array;
  if (kind.value() == JsonKind::Object) {
    const JsonResult<Unit> begun = reader.begin_object(kStepExpected);
    if (!begun.ok()) return fail<Step>(begun.error());
    while (true) {
      JsonResult<std::optional<std::string>> name = reader.next_member();
      if (!name.ok()) return fail<Step>(name.error());
      if (!name.value()) break;
      const bool is_op = *name.value() == "op";
      // Comes before the value is looked at, so a second `op` fails even if it names a valid
      // operation.
      if (is_op && entries.tag) return fail<Step>(reader.error_here("duplicate field `op`"));
      const JsonResult<Unit> taken = take_entry(reader, is_op, *std::move(name).value(), entries);
      if (!taken.ok()) return fail<Step>(taken.error());
    }
  } else if (array_form) {
    const JsonResult<Unit> begun = reader.begin_array(kStepExpected);
    if (!begun.ok()) return fail<Step>(begun.error());
    while (true) {
      const JsonResult<bool> more = reader.next_element();
      if (!more.ok()) return fail<Step>(more.error());
      if (!more.value()) break;
      // Until a tag is set the element is taken as the op, which holds for the first one only, as
      // a failed op returns at once.
      const JsonResult<Unit> taken = take_entry(reader, !entries.tag, {}, entries);
      if (!taken.ok()) return fail<Step>(taken.error());
    }
  } else {
    return fail<Step>(reader.invalid_type(kStepExpected));
  }
  // Taken once the whole step is consumed, so missing fields and wrong lengths are reported at its
  // end. An empty object or array also ends here, without an op.
  const JsonPosition end = reader.position();
  if (!entries.tag) return fail<Step>(reader.error_at(end, "missing field `op`"));
  return kOpReaders[*entries.tag](OpInput{reader, entries.buffered, array_form, end});
}

// Writes the value out as text and parses it again, so steps from a JSON tree follow the same
// rules as steps from text.
JsonResult<Step> deserialize_step_content(const nlohmann::json& value) {
  std::string text;
  qor::JsonWriter(text).value(value);
  JsonReader reader(text, JsonPosition{}, false);
  return deserialize_step(reader);
}

}  // namespace qor_script_protocol
