// Reading described records: a strict walk over the pull reader, which bounds nesting and size.
// One bad element fails the whole text, so a half-read list never replaces the records.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_model/record_description.hpp"

namespace qor_model::detail {
namespace {

// Reads JSON text into records through callbacks that store the single values. read_array walks a
// list and hands each element to its callback, while read_record peeks at the next value and takes
// it as an object with named fields or as an array in field order. read_named turns a variant name
// into its index. All of them advance one reader, so each value must be consumed in full before
// the next step. The first error ends the walk and is passed up.
template <class T>
qor::JsonResult<T> fail(qor::JsonError error) {
  return qor::JsonResult<T>::failure(std::move(error));
}

}  // namespace

// One name gives just that name in backquotes, two are joined with "or", and three or more read as
// "one of" followed by a comma-separated list.
std::string expected_names(std::span<const std::string_view> names) {
  // Appended piece by piece: g++ 12 at -O3 reads `"`" + std::string(name)` as an overlapping copy
  // (a false -Wrestrict).
  auto quoted = [](std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '`';
    text += name;
    text += '`';
    return text;
  };
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += quoted(names[i]);
  }
  return text;
}

namespace {

// "struct Item with 5 elements".
std::string with_elements(std::string_view record_name, std::size_t count) {
  return "struct " + std::string(record_name) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

qor::JsonResult<qor::Unit> read_object(qor::JsonReader& in, const RecordTexts& texts,
                                       const FieldReading& fields) {
  // Kept from before the object is opened, so that a missing field is reported at the start of the
  // record and not at its end.
  const qor::JsonPosition at = in.position();
  if (auto begun = in.begin_object(texts.record); !begun.ok()) return begun;
  std::uint64_t seen = 0;  // bit i: field i was read
  for (;;) {
    qor::JsonResult<std::optional<std::string>> member = in.next_member();
    if (!member.ok()) return fail<qor::Unit>(member.error());
    if (!member.value()) break;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < fields.names.size(); ++i) {
      // The index is the field's place in names, and fields.read is called with that same number,
      // so both must follow one order.
      if (fields.names[i] == *member.value()) index = i;
    }
    if (!index) {
      // Unknown members are tolerated, but their value must still be consumed to reach the next
      // member, and a malformed one fails the record.
      if (auto skipped = in.skip_value(); !skipped.ok()) return fail<qor::Unit>(skipped.error());
      continue;
    }
    // The mask has 64 bits, so this form can handle at most 64 fields; shifting by 64 or more is
    // undefined.
    const std::uint64_t bit = std::uint64_t{1} << *index;
    // Tested before the value is read, so a repeated field can't overwrite the first one.
    if ((seen & bit) != 0) {
      return fail<qor::Unit>(
          in.error_here("duplicate field `" + std::string(fields.names[*index]) + "`"));
    }
    seen |= bit;
    if (auto read = fields.read(fields.record, *index, in); !read.ok()) return read;
  }
  // With fields a, b and c and only bits 0 and 2 set, b is reported. No field is optional at this
  // level, and the first gap in description order is the one named.
  for (std::size_t i = 0; i < fields.names.size(); ++i) {
    if ((seen & (std::uint64_t{1} << i)) == 0) {
      return fail<qor::Unit>(
          in.error_at(at, "missing field `" + std::string(fields.names[i]) + "`"));
    }
  }
  return qor::Unit{};
}

// Fields are matched by place alone. A failure can come after earlier fields have been read, so
// the record may be half filled and counts only on success.
qor::JsonResult<qor::Unit> read_tuple(qor::JsonReader& in, const RecordTexts& texts,
                                      const FieldReading& fields) {
  const std::string_view record_name = texts.record_name;
  const qor::JsonPosition at = in.position();
  if (auto begun = in.begin_array(texts.record); !begun.ok()) return begun;
  const std::size_t count = fields.names.size();
  for (std::size_t i = 0; i < count; ++i) {
    qor::JsonResult<bool> more = in.next_element();
    if (!more.ok()) return fail<qor::Unit>(more.error());
    if (!more.value()) {
      // For a three-field record, the text [1, 2] stops at i = 2 and reports invalid length 2,
      // expected 3 elements.
      return fail<qor::Unit>(in.error_at(at, "invalid length " + std::to_string(i) + ", expected " +
                                                 with_elements(record_name, count)));
    }
    if (auto read = fields.read(fields.record, i, in); !read.ok()) return read;
  }
  // One more step is needed after the last field: it moves past the closing bracket, or finds an
  // element too many.
  qor::JsonResult<bool> more = in.next_element();
  if (!more.ok()) return fail<qor::Unit>(more.error());
  if (more.value()) {
    return fail<qor::Unit>(
        in.error_at(at, "trailing element, expected " + with_elements(record_name, count)));
  }
  return qor::Unit{};
}

}  // namespace

// Accepts a variant either as a plain string or as an object whose single member has the variant's
// name and the value null. The result is the index in names, and names must match exactly.
qor::JsonResult<std::size_t> read_named(qor::JsonReader& in,
                                        std::span<const std::string_view> names,
                                        std::string_view expected) {
  // Taken before anything is consumed, so errors about the name point at the start of the value.
  const qor::JsonPosition at = in.position();
  qor::JsonResult<qor::JsonKind> kind = in.peek();
  if (!kind.ok()) return fail<std::size_t>(kind.error());
  std::string name;
  if (kind.value() == qor::JsonKind::String) {
    qor::JsonResult<std::string> text = in.read_string(expected);
    if (!text.ok()) return fail<std::size_t>(text.error());
    name = std::move(text).value();
  } else if (kind.value() == qor::JsonKind::Object) {
    if (auto begun = in.begin_object(expected); !begun.ok()) {
      return fail<std::size_t>(begun.error());
    }
    qor::JsonResult<std::optional<std::string>> member = in.next_member();
    if (!member.ok()) return fail<std::size_t>(member.error());
    if (!member.value()) return fail<std::size_t>(in.error_at(at, "expected one variant name"));
    name = std::move(*member.value());
    if (auto null = in.read_null("null"); !null.ok()) return fail<std::size_t>(null.error());
    // Asking for another member refuses an object with two names and also takes the reader past
    // the closing brace.
    qor::JsonResult<std::optional<std::string>> more = in.next_member();
    if (!more.ok()) return fail<std::size_t>(more.error());
    if (more.value()) return fail<std::size_t>(in.error_at(at, "expected one variant name"));
  } else {
    return fail<std::size_t>(in.invalid_type(expected));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return fail<std::size_t>(
      in.error_at(at, "unknown variant `" + name + "`, expected " + std::string(expected)));
}

qor::JsonResult<qor::Unit> read_record(qor::JsonReader& in, const RecordTexts& texts,
                                       const FieldReading& fields) {
  // Peeking consumes nothing, so the chosen reader still finds the opening bracket or brace.
  qor::JsonResult<qor::JsonKind> kind = in.peek();
  if (!kind.ok()) return fail<qor::Unit>(kind.error());
  if (kind.value() == qor::JsonKind::Array) return read_tuple(in, texts, fields);
  if (kind.value() == qor::JsonKind::Object) return read_object(in, texts, fields);
  return fail<qor::Unit>(in.invalid_type(texts.record));
}

qor::Expected<qor::Unit, std::string> read_array(std::string_view text,
                                                 const ElementReading& element) {
  using Result = qor::Expected<qor::Unit, std::string>;
  qor::JsonReader in(text);
  // Every element takes at least one byte and the caller bounds the text (the preference store
  // does), so a long list is read whole instead of being refused at a request's element limit.
  in.allow_elements(text.size());
  if (auto begun = in.begin_array("a sequence"); !begun.ok()) {
    return Result::failure(begun.error().text());
  }
  for (;;) {
    qor::JsonResult<bool> more = in.next_element();
    if (!more.ok()) return Result::failure(more.error().text());
    if (!more.value()) break;
    // Elements read before a failure have already gone to the list, so the caller may use it only
    // when the whole call succeeds.
    if (auto read = element.read(element.list, in); !read.ok()) {
      return Result::failure(read.error().text());
    }
  }
  // A closed array isn't yet a success; the reader has to accept the end of the text as well.
  if (auto finished = in.finish(); !finished.ok()) return Result::failure(finished.error().text());
  return qor::Unit{};
}

}  // namespace qor_model::detail
