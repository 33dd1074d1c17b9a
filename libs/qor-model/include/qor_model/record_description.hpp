#pragma once
// A record described once, field by field (its name and the member holding it), instead of by
// hand in every place that needs the fields: the store's writes by name, its field handles, the
// compact JSON it writes and the strict reader of stored records all come from the description.
//
//   struct Note {
//     std::uint64_t id = 1;
//     std::string text;
//     Colour colour = Colour::Plain;
//     std::uint64_t key_part() const { return id; }
//     static constexpr auto description() {
//       return qor_model::describe("Note", qor_model::field("id", &Note::id),
//                                  qor_model::field("text", &Note::text),
//                                  qor_model::field("colour", &Note::colour, kColourNames));
//     }
//   };
//
// Field types: std::uint64_t, std::string, bool, and enumerations written by the names of their
// values (indexed by value). The JSON form is one object with every field in declared order; the
// reader also takes an array of the values in that order, and an enumeration as its name or as
// the object {"<name>": null}. Its error texts are those of the JSON reader: "missing field `x`",
// "duplicate field `x`", "invalid length 2, expected struct Note with 3 elements", "unknown
// variant `y`, expected one of `a`, `b`, `c`".

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_reader.hpp"
#include "qor/json_writer.hpp"

namespace qor_model {

// One field: its name (in writes by name, change reports and JSON) and its member.
template <class R, class F>
struct RecordField {
  using Value = F;
  std::string_view name;
  F R::*member = nullptr;
  // The names an enumeration's values are written with, indexed by value; empty otherwise.
  std::span<const std::string_view> value_names;
};

template <class R, class F>
constexpr RecordField<R, F> field(std::string_view name, F R::*member) {
  static_assert(!std::is_enum_v<F>, "an enumeration field needs the names of its values");
  static_assert(
      std::is_same_v<F, std::uint64_t> || std::is_same_v<F, std::string> || std::is_same_v<F, bool>,
      "a described field holds std::uint64_t, std::string, bool or a named enumeration");
  return {name, member, {}};
}

template <class R, class E, std::size_t N>
requires std::is_enum_v<E>
constexpr RecordField<R, E> field(std::string_view name, E R::*member,
                                  const std::array<std::string_view, N>& value_names) {
  static_assert(N > 0, "an enumeration field needs at least one value name");
  return {name, member, value_names};
}

namespace detail {

// The texts a record's reader hands the JSON reader, made once per text read rather than per
// value: "struct Item", and per field what it expects ("u64", "a string", "a boolean", "one of
// `Note`, `Idea`, `Todo`").
struct RecordTexts {
  std::string_view record_name;
  std::string record;
  std::vector<std::string> expected;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

// A reader of field `index` of the record at `record`.
struct FieldReading {
  std::span<const std::string_view> names;
  void* record;
  qor::JsonResult<qor::Unit> (*read)(void* record, std::size_t index, qor::JsonReader& in);
};
// One record as an object (members in any order, unknown ones skipped, each field exactly once)
// or as an array of the field values in order.
qor::JsonResult<qor::Unit> read_record(qor::JsonReader& in, const RecordTexts& texts,
                                       const FieldReading& fields);

// A reader of one element of an array, appending it to `list`.
struct ElementReading {
  void* list;
  qor::JsonResult<qor::Unit> (*read)(void* list, qor::JsonReader& in);
};
// The whole text as one array, each element read by `element`; the first error's text otherwise.
qor::Expected<qor::Unit, std::string> read_array(std::string_view text,
                                                 const ElementReading& element);

// A value given by name: the name as a string, or {"<name>": null}. Answers its index.
qor::JsonResult<std::size_t> read_named(qor::JsonReader& in,
                                        std::span<const std::string_view> names,
                                        std::string_view expected);

template <class F>
std::string expected_text(std::span<const std::string_view> value_names) {
  if constexpr (std::is_same_v<F, std::uint64_t>) {
    return "u64";
  } else if constexpr (std::is_same_v<F, std::string>) {
    return "a string";
  } else if constexpr (std::is_same_v<F, bool>) {
    return "a boolean";
  } else {
    return expected_names(value_names);
  }
}

template <class F>
qor::JsonResult<qor::Unit> read_value(qor::JsonReader& in, F& out,
                                      std::span<const std::string_view> value_names,
                                      std::string_view expected) {
  auto take = [&](auto result) -> qor::JsonResult<qor::Unit> {
    if (!result.ok()) return qor::JsonResult<qor::Unit>::failure(result.error());
    if constexpr (std::is_enum_v<F>) {
      out = static_cast<F>(result.value());
    } else {
      out = std::move(result).value();
    }
    return qor::Unit{};
  };
  if constexpr (std::is_same_v<F, std::uint64_t>) {
    return take(in.read_u64(expected));
  } else if constexpr (std::is_same_v<F, std::string>) {
    return take(in.read_string(expected));
  } else if constexpr (std::is_same_v<F, bool>) {
    return take(in.read_bool(expected));
  } else {
    return take(read_named(in, value_names, expected));
  }
}

template <class F>
void write_value(qor::JsonWriter& out, const F& value,
                 std::span<const std::string_view> value_names) {
  if constexpr (std::is_same_v<F, std::uint64_t>) {
    out.unsigned_integer(value);
  } else if constexpr (std::is_same_v<F, std::string>) {
    out.string(value);
  } else if constexpr (std::is_same_v<F, bool>) {
    out.boolean(value);
  } else {
    // A value outside the names is written as the first, which reads back.
    const auto index = static_cast<std::size_t>(value);
    out.string(index < value_names.size() ? value_names[index] : value_names[0]);
  }
}

template <class T>
struct MemberOf;
template <class R, class F>
struct MemberOf<F R::*> {
  using Record = R;
  using Field = F;
};

template <auto Member>
const typename MemberOf<decltype(Member)>::Field& get_member(
    const typename MemberOf<decltype(Member)>::Record& record) {
  return record.*Member;
}
template <auto Member>
typename MemberOf<decltype(Member)>::Field& set_member(
    typename MemberOf<decltype(Member)>::Record& record) {
  return record.*Member;
}

}  // namespace detail

template <class R, class... F>
class RecordDescription {
 public:
  static constexpr std::size_t kFieldCount = sizeof...(F);
  // The reader marks the fields it has seen in one 64-bit word.
  static_assert(kFieldCount > 0 && kFieldCount <= 64, "a record has 1 to 64 described fields");

  constexpr RecordDescription(std::string_view record_name, RecordField<R, F>... fields)
      : record_name_(record_name), fields_(fields...), names_{fields.name...} {}

  // The name of the field `member` holds. Not described: no constant (a compile error where the
  // name is needed as one).
  template <class G>
  constexpr std::string_view name_of(G R::*member) const {
    std::string_view found;
    std::apply(
        [&](const auto&... field) {
          auto match = [&](const auto& one) {
            if constexpr (std::is_same_v<decltype(one.member), G R::*>) {
              if (found.empty() && one.member == member) found = one.name;
            }
          };
          (match(field), ...);
        },
        fields_);
    if (found.empty()) throw std::logic_error("the member is not in the record's description");
    return found;
  }

  // A write by name; false for an unknown name or a value of another type than the field's.
  bool set_field(R& record, std::string_view name, const qor::AnyBox& value) const {
    bool written = false;
    std::apply(
        [&](const auto&... field) {
          auto assign = [&](const auto& one) {
            if (written || one.name != name) return;
            using Value = std::remove_cvref_t<decltype(record.*(one.member))>;
            if (const Value* typed = value.get_if<Value>()) {
              record.*(one.member) = *typed;
              written = true;
            }
          };
          (assign(field), ...);
        },
        fields_);
    return written;
  }

  // The compact object: every field in declared order.
  void write_json(const R& record, qor::JsonWriter& out) const {
    out.begin_object();
    std::apply(
        [&](const auto&... field) {
          ((out.key(field.name),
            detail::write_value(out, record.*(field.member), field.value_names)),
           ...);
        },
        fields_);
    out.end_object();
  }

  // The texts `read_json` needs; make them once for a whole list.
  detail::RecordTexts reader_texts() const {
    detail::RecordTexts texts{record_name_, "struct " + std::string(record_name_), {}};
    std::apply(
        [&](const auto&... field) {
          (texts.expected.push_back(
               detail::expected_text<typename std::remove_cvref_t<decltype(field)>::Value>(
                   field.value_names)),
           ...);
        },
        fields_);
    return texts;
  }

  // One record as an object or an array (see above); fields the text does not set keep `R{}`'s.
  qor::JsonResult<R> read_json(qor::JsonReader& in, const detail::RecordTexts& texts) const {
    R record{};
    struct Context {
      const RecordDescription* description;
      const detail::RecordTexts* texts;
      R* record;
    } context{this, &texts, &record};
    const detail::FieldReading reading{
        names_, &context, [](void* c, std::size_t index, qor::JsonReader& reader) {
          auto& ctx = *static_cast<Context*>(c);
          return ctx.description->read_field(*ctx.record, index, reader,
                                             ctx.texts->expected[index]);
        }};
    if (auto read = detail::read_record(in, texts, reading); !read.ok()) {
      return qor::JsonResult<R>::failure(read.error());
    }
    return record;
  }

 private:
  qor::JsonResult<qor::Unit> read_field(R& record, std::size_t index, qor::JsonReader& in,
                                        std::string_view expected) const {
    qor::JsonResult<qor::Unit> result = qor::Unit{};
    std::size_t at = 0;
    std::apply(
        [&](const auto&... field) {
          auto read = [&](const auto& one) {
            if (at++ == index) {
              result = detail::read_value(in, record.*(one.member), one.value_names, expected);
            }
          };
          (read(field), ...);
        },
        fields_);
    return result;
  }

  std::string_view record_name_;
  std::tuple<RecordField<R, F>...> fields_;
  std::array<std::string_view, sizeof...(F)> names_;
};

// The description of a record named `record_name` in texts, with its fields in stored order.
template <class R, class... F>
constexpr RecordDescription<R, F...> describe(std::string_view record_name,
                                              RecordField<R, F>... fields) {
  return RecordDescription<R, F...>(record_name, fields...);
}

// A record type that describes itself through `static constexpr auto description()`.
template <class R>
concept DescribedRecord = requires {
  R::description();
};

// The description of R, made once.
template <DescribedRecord R>
inline constexpr auto description_of = R::description();

// The record as its compact JSON object.
template <DescribedRecord R>
std::string record_json(const R& record) {
  std::string text;
  qor::JsonWriter out(text);
  description_of<R>.write_json(record, out);
  return text;
}

// The records as one compact JSON array, as the store writes them.
template <DescribedRecord R>
std::string records_json(const std::vector<R>& records) {
  std::string text;
  qor::JsonWriter out(text);
  out.begin_array();
  for (const R& record : records) description_of<R>.write_json(record, out);
  out.end_array();
  return text;
}

// The whole text as an array of records, all or nothing; the reader's error text otherwise.
template <DescribedRecord R>
qor::Expected<std::vector<R>, std::string> read_records_json(std::string_view text) {
  struct Reading {
    std::vector<R> records;
    detail::RecordTexts texts = description_of<R>.reader_texts();
  } reading;
  const detail::ElementReading element{
      &reading, [](void* context, qor::JsonReader& in) {
        auto& into = *static_cast<Reading*>(context);
        qor::JsonResult<R> record = description_of<R>.read_json(in, into.texts);
        if (!record.ok()) {
          return qor::JsonResult<qor::Unit>::failure(record.error());
        }
        into.records.push_back(std::move(record).value());
        return qor::JsonResult<qor::Unit>(qor::Unit{});
      }};
  if (auto read = detail::read_array(text, element); !read.ok()) {
    return qor::Expected<std::vector<R>, std::string>::failure(read.error());
  }
  return std::move(reading.records);
}

}  // namespace qor_model
