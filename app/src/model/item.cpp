// The item record: field writes by name and the compact JSON form.
#include "model/item.hpp"

#include <utility>

namespace qorapp::model {

std::string_view kind_name(Kind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : kKindNames[0];
}

std::string_view tint_name(Tint tint) {
  const auto index = static_cast<std::size_t>(tint);
  return index < kTintNames.size() ? kTintNames[index] : kTintNames[0];
}

std::optional<Kind> kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

std::optional<Tint> tint_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kTintNames.size(); ++i) {
    if (kTintNames[i] == name) return static_cast<Tint>(i);
  }
  return std::nullopt;
}

namespace {

template <class F>
bool assign(F& field, const qor::AnyBox& value) {
  const F* typed = value.get_if<F>();
  if (typed == nullptr) return false;
  field = *typed;
  return true;
}

}  // namespace

bool Item::set_field(std::string_view field, const qor::AnyBox& value) {
  if (field == "name") return assign(name, value);
  if (field == "done") return assign(done, value);
  if (field == "kind") return assign(kind, value);
  if (field == "tint") return assign(tint, value);
  if (field == "id") return assign(id, value);
  return false;
}

qor::Expected<qor::Unit> Item::write_json(qor::JsonWriter& out) const {
  out.begin_object();
  out.key("id");
  out.unsigned_integer(id);
  out.key("name");
  out.string(name);
  out.key("done");
  out.boolean(done);
  out.key("kind");
  out.string(kind_name(kind));
  out.key("tint");
  out.string(tint_name(tint));
  out.end_object();
  return qor::Unit{};
}

std::string Item::serialize() const {
  std::string text;
  qor::JsonWriter out(text);
  (void)write_json(out);
  return text;
}

std::string items_json(const std::vector<Item>& items) {
  std::string text;
  qor::JsonWriter out(text);
  out.begin_array();
  for (const Item& item : items) (void)item.write_json(out);
  out.end_array();
  return text;
}

}  // namespace qorapp::model
