// Reading stored items: a strict walk over the pull reader, which bounds nesting and size. One
// bad element fails the whole text, so a half-read list never replaces the items.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "model/item.hpp"
#include "qor/json_reader.hpp"

namespace qorapp::model {
namespace {

template <class T>
using Read = qor::JsonResult<T>;

// Carries an error over to another result type, so a failed Read<std::string> can leave
// read_variant as a failed Read<Kind>. T cannot be deduced and must be named by the caller.
template <class T>
Read<T> fail(qor::JsonError error) {
  return Read<T>::failure(std::move(error));
}

// A variant written as its name, or as the object {"<name>": null}.
template <class E>
Read<E> read_variant(qor::JsonReader& in, std::optional<E> (*from_name)(std::string_view),
                     std::string_view expected) {
  // Taken before anything is read, so a bad name is reported where the variant starts and not
  // where the reader has got to.
  const qor::JsonPosition at = in.position();
  Read<qor::JsonKind> kind = in.peek();
  if (!kind.ok()) return fail<E>(kind.error());
  std::string name;
  if (kind.value() == qor::JsonKind::String) {
    Read<std::string> text = in.read_string(expected);
    if (!text.ok()) return fail<E>(text.error());
    name = std::move(text).value();
  } else if (kind.value() == qor::JsonKind::Object) {
    if (auto begun = in.begin_object(expected); !begun.ok()) return fail<E>(begun.error());
    Read<std::optional<std::string>> member = in.next_member();
    if (!member.ok()) return fail<E>(member.error());
    if (!member.value()) return fail<E>(in.error_at(at, "expected one variant name"));
    name = std::move(*member.value());
    // The value must be null: {"Note": null} is accepted, {"Note": 1} fails.
    if (auto null = in.read_null("null"); !null.ok()) return fail<E>(null.error());
    // Asking for another member is also how the end of the object is reached. A second name, as in
    // {"Note": null, "Idea": null}, is refused.
    Read<std::optional<std::string>> more = in.next_member();
    if (!more.ok()) return fail<E>(more.error());
    if (more.value()) return fail<E>(in.error_at(at, "expected one variant name"));
  } else {
    return fail<E>(in.invalid_type(expected));
  }
  std::optional<E> value = from_name(name);
  if (!value) {
    return fail<E>(
        in.error_at(at, "unknown variant `" + name + "`, expected " + std::string(expected)));
  }
  return *value;
}

// The values serve as indexes into kFieldNames and `seen`, and as positions in the array form.
// Reordering them means reordering the names, and it changes which array texts can be read.
enum class Field : std::uint8_t { Id = 0, Name = 1, Done = 2, Kind = 3, Tint = 4 };
constexpr std::array<std::string_view, 5> kFieldNames{"id", "name", "done", "kind", "tint"};

// Reads the value the reader stands at into one field of `item`. On failure the item may be partly
// filled; both callers then return the error and drop it.
Read<qor::Unit> read_field(qor::JsonReader& in, Field field, Item& item) {
  switch (field) {
    case Field::Id: {
      Read<std::uint64_t> id = in.read_u64("u64");
      if (!id.ok()) return fail<qor::Unit>(id.error());
      item.id = id.value();
      break;
    }
    case Field::Name: {
      Read<std::string> name = in.read_string("a string");
      if (!name.ok()) return fail<qor::Unit>(name.error());
      item.name = std::move(name).value();
      break;
    }
    case Field::Done: {
      Read<bool> done = in.read_bool("a boolean");
      if (!done.ok()) return fail<qor::Unit>(done.error());
      item.done = done.value();
      break;
    }
    case Field::Kind: {
      Read<Kind> kind = read_variant<Kind>(in, &kind_from_name, "one of `Note`, `Idea`, `Todo`");
      if (!kind.ok()) return fail<qor::Unit>(kind.error());
      item.kind = kind.value();
      break;
    }
    case Field::Tint: {
      Read<Tint> tint =
          read_variant<Tint>(in, &tint_from_name, "one of `Blue`, `Green`, `Orange`, `Purple`");
      if (!tint.ok()) return fail<qor::Unit>(tint.error());
      item.tint = tint.value();
      break;
    }
  }
  return qor::Unit{};
}

Read<Item> read_object(qor::JsonReader& in) {
  const qor::JsonPosition at = in.position();
  if (auto begun = in.begin_object("struct Item"); !begun.ok()) return fail<Item>(begun.error());
  Item item;
  // One flag per field, used twice: to refuse a repeated member and, after the loop, to find one
  // that was left out.
  std::array<bool, kFieldNames.size()> seen{};
  for (;;) {
    Read<std::optional<std::string>> member = in.next_member();
    if (!member.ok()) return fail<Item>(member.error());
    if (!member.value()) break;
    std::optional<Field> field;
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      if (kFieldNames[i] == *member.value()) field = static_cast<Field>(i);
    }
    // An unknown member is tolerated, but its value still has to be consumed or the reader would
    // not stand at the next member. Repeats of unknown names are not checked.
    if (!field) {
      if (auto skipped = in.skip_value(); !skipped.ok()) return fail<Item>(skipped.error());
      continue;
    }
    const auto index = static_cast<std::size_t>(*field);
    // Checked before the value is read, so a second "name" fails the item instead of overwriting
    // the first.
    if (seen[index]) {
      return fail<Item>(in.error_here("duplicate field `" + std::string(kFieldNames[index]) + "`"));
    }
    seen[index] = true;
    if (auto read = read_field(in, *field, item); !read.ok()) return fail<Item>(read.error());
  }
  // The defaults in Item do not stand in for absent members. The first gap in field order is
  // reported: {"id":1,"done":true} fails on `name`, though "kind" and "tint" are absent too.
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (!seen[i]) {
      return fail<Item>(in.error_at(at, "missing field `" + std::string(kFieldNames[i]) + "`"));
    }
  }
  return item;
}

Read<Item> read_tuple(qor::JsonReader& in) {
  const qor::JsonPosition at = in.position();
  if (auto begun = in.begin_array("struct Item"); !begun.ok()) return fail<Item>(begun.error());
  Item item;
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    Read<bool> more = in.next_element();
    if (!more.ok()) return fail<Item>(more.error());
    // Here `i` equals the number of elements already read, so [1,"Milk"] is reported as invalid
    // length 2.
    if (!more.value()) {
      return fail<Item>(in.error_at(
          at, "invalid length " + std::to_string(i) + ", expected struct Item with 5 elements"));
    }
    if (auto read = read_field(in, static_cast<Field>(i), item); !read.ok()) {
      return fail<Item>(read.error());
    }
  }
  // The loop stops after the fifth value without having seen the end of the array. This call gets
  // there, and a sixth element is an error.
  Read<bool> more = in.next_element();
  if (!more.ok()) return fail<Item>(more.error());
  if (more.value()) {
    return fail<Item>(in.error_at(at, "trailing element, expected struct Item with 5 elements"));
  }
  return item;
}

// An empty array gives an empty list, which is a success and distinct from a failure.
Read<std::vector<Item>> read_items(std::string_view text) {
  qor::JsonReader in(text);
  // Every element takes at least one byte and the preference store bounds the text, so a long
  // list is read whole instead of being refused at a request's element limit.
  in.allow_elements(text.size());
  if (auto begun = in.begin_array("a sequence"); !begun.ok()) {
    return fail<std::vector<Item>>(begun.error());
  }
  std::vector<Item> items;
  for (;;) {
    Read<bool> more = in.next_element();
    if (!more.ok()) return fail<std::vector<Item>>(more.error());
    if (!more.value()) break;
    // Peeking picks the form and leaves the value unread for the chosen reader. Anything but an
    // array or an object becomes a type error.
    Read<qor::JsonKind> kind = in.peek();
    if (!kind.ok()) return fail<std::vector<Item>>(kind.error());
    Read<Item> item = kind.value() == qor::JsonKind::Array ? read_tuple(in)
                      : kind.value() == qor::JsonKind::Object
                          ? read_object(in)
                          : fail<Item>(in.invalid_type("struct Item"));
    if (!item.ok()) return fail<std::vector<Item>>(item.error());
    items.push_back(std::move(item).value());
  }
  // Called once the array has ended. If it fails, the list is refused even though its items were
  // all read.
  if (auto finished = in.finish(); !finished.ok()) {
    return fail<std::vector<Item>>(finished.error());
  }
  return items;
}

}  // namespace

// Reduces the reader's error to its text, so callers need no JSON types.
qor::Expected<std::vector<Item>, std::string> parse_items_json(std::string_view text) {
  Read<std::vector<Item>> items = read_items(text);
  if (!items.ok()) {
    return qor::Expected<std::vector<Item>, std::string>::failure(items.error().text());
  }
  return std::move(items).value();
}

}  // namespace qorapp::model
