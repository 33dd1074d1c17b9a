#pragma once
// What the keyed List benchmarks show: store records that are only an id, and a row that is a
// label of its text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_bench {

struct Record {
  std::uint64_t id = 0;
  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view, const qor::AnyBox&) { return false; }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.unsigned_integer(id);
    return qor::Unit{};
  }
};
using Store = qor_model::ModelStore<Record>;

class RowLabel : public qor_pieces::Decoratable<RowLabel> {
 public:
  explicit RowLabel(std::string text) : text_(std::move(text)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{std::move(text_)},
                                     {});
  }

 private:
  std::string text_;
};

}  // namespace qor_bench
