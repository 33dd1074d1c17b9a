#pragma once
// A store record with one text field, "title", for tests and benchmarks that bind input pieces
// to a model field.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/undo_history.hpp"

namespace qor_testing {

struct Note {
  std::uint64_t id = 0;
  std::string title;
  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view name, const qor::AnyBox& value) {
    const auto* text = value.get_if<std::string>();
    if (name != "title" || text == nullptr) return false;
    title = *text;
    return true;
  }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.begin_object();
    out.end_object();
    return qor::Unit{};
  }
  static const std::string& get_title(const Note& n) { return n.title; }
  static std::string& set_title(Note& n) { return n.title; }
};

// Note 1, "draft", in a store whose changes a history of ten steps records from empty: what the
// tests of a field's undo steps start from.
struct RecordedDraft {
  qor_model::ModelStore<Note> store = qor_model::ModelStore<Note>::create();
  std::shared_ptr<qor_model::UndoHistory> history = qor_model::UndoHistory::create(10);

  RecordedDraft() {
    store.push(Note{1, "draft"});
    store.register_with_history(*history);
    history->commit_group();
    history->clear();
  }
};

}  // namespace qor_testing
