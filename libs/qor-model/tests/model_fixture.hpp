/*
 * Gives the model tests a shared record type and a fixture that starts each test from reset thread
 * state. Rec supplies what the tests' stores use of a record: a key, a write by field name, a JSON
 * encoder, and getter and setter pairs from which field handles are built. The fixture's drain
 * hook merely counts requests, so a test writes, calls drain(), and then looks at run counts from
 * count_runs or at the list from record_changes.
 */
#pragma once
// A small record type and a fresh thread state per test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_model/model_runtime.hpp"
#include "qor_model/model_store.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_model::test_support {

enum class Kind : std::uint8_t { Note = 0, Task = 1, Idea = 2 };

struct Rec {
  std::uint64_t id = 0;
  std::string name;
  bool done = false;
  Kind kind = Kind::Note;
  std::string tint;
  bool fail_encode = false;

  std::uint64_t key_part() const { return id; }

  // Returns true after an assignment. An unknown field name or a value of another type falls
  // through to false and leaves the record as it was; "boom" panics whatever the value.
  bool set_field(std::string_view field, const qor::AnyBox& value) {
    if (field == "name") {
      if (const auto* text = value.get_if<std::string>()) return name = *text, true;
    } else if (field == "done") {
      if (const auto* flag = value.get_if<bool>()) return done = *flag, true;
    } else if (field == "kind") {
      if (const auto* k = value.get_if<Kind>()) return kind = *k, true;
    } else if (field == "boom") {
      qor::panic("setter failed");
    }
    return false;
  }

  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    if (fail_encode) return qor::Expected<qor::Unit>::failure("cannot encode record " + name);
    out.begin_object();
    out.key("id");
    out.unsigned_integer(id);
    out.key("name");
    out.string(name);
    out.key("done");
    out.boolean(done);
    out.end_object();
    return qor::Unit{};
  }

  static const std::string& get_name(const Rec& r) { return r.name; }
  static std::string& set_name(Rec& r) { return r.name; }
  static const bool& get_done(const Rec& r) { return r.done; }
  static bool& set_done(Rec& r) { return r.done; }
  static const Kind& get_kind(const Rec& r) { return r.kind; }
  static Kind& set_kind(Rec& r) { return r.kind; }
  static std::string& explode(Rec&) { qor::panic("setter failed"); }
};

inline Rec rec(std::uint64_t id, std::string name = {}) {
  Rec r;
  r.id = id;
  r.name = std::move(name);
  return r;
}

using Store = ModelStore<Rec>;
using Changes = std::shared_ptr<std::vector<ModelChange>>;

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::reset_thread_state_for_tests();
    drain_requests_ = std::make_shared<int>(0);
    // The hook captures its own shared pointer, so the counter stays valid even if the hook
    // outlives the fixture object.
    auto requests = drain_requests_;
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([requests] { ++*requests; }));
  }
  void TearDown() override { qor::reset_thread_state_for_tests(); }

  // Runs the effects the writes so far queued, and the turn-end callbacks.
  static void drain() { qor_reactive::drain_effects(); }

  // Records every change the stores report from now on.
  static Changes record_changes() {
    auto changes = std::make_shared<std::vector<ModelChange>>();
    ModelRuntime::add_change_subscriber(qor::share_fn<void(const ModelChange&)>(
        [changes](const ModelChange& change) { changes->push_back(change); }));
    return changes;
  }

  // An effect counting its runs; `body` is called on every run.
  template <class F>
  static std::shared_ptr<int> count_runs(F body) {
    auto runs = std::make_shared<int>(0);
    qor_reactive::Effect::create([runs, body] {
      ++*runs;
      body();
    });
    return runs;
  }

  // Ids are pushed in the given order and may repeat; id 5 gets the name "r5".
  static Store store_of(std::vector<std::uint64_t> ids) {
    Store store = Store::create();
    for (std::uint64_t id : ids) store.push(rec(id, "r" + std::to_string(id)));
    return store;
  }

  static std::vector<std::string> names(const Store& store) {
    std::vector<std::string> out;
    // Reads go by key, so records sharing a key all show the name of the one that key reaches.
    for (std::uint64_t key : store.keys()) {
      out.push_back(store.field(key, "name", &Rec::get_name, &Rec::set_name).get_untracked());
    }
    return out;
  }

  std::shared_ptr<int> drain_requests_;
};

template <class T>
const T* value_of(const SharedValue& value) {
  // Null for an empty value or one holding another type. The pointer is into the shared value,
  // which must outlive it.
  return value ? value->get_if<T>() : nullptr;
}

}  // namespace qor_model::test_support
