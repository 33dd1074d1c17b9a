// The main window's undo, redo and edit requests reach the application's handlers: the undo
// history handed over with install_undo_handler, and the standard-command handler.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/undo_handler.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/hooks.hpp"
#include "window_content.hpp"

namespace qor_app::window_commands_test {
namespace {

struct CommandItem {
  std::uint64_t id = 0;

  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view, const qor::AnyBox&) { return false; }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.unsigned_integer(id);
    return qor::Unit{};
  }
};

using qor_core::TreeEvent;

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::reset_thread_state_for_tests();
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
    store = qor_model::ModelStore<CommandItem>::create();
  }
  void TearDown() override { qor::reset_thread_state_for_tests(); }

  // The root is not read by these requests.
  static void send(const TreeEvent& event) { on_window_event(qor_core::NodeId(), event); }

  qor_model::ModelStore<CommandItem> store;
};

TEST_F(WindowCommands, UndoAndRedoRequestsReplayTheHandedOverHistory) {
  auto history = qor_model::UndoHistory::create(10);
  store.register_with_history(*history);
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  store.push(CommandItem{1});
  store.push(CommandItem{2});
  history->commit_group();

  send(TreeEvent(TreeEvent::UndoRedo{false}));
  EXPECT_TRUE(store.keys().empty());
  EXPECT_TRUE(history->can_redo.get_untracked());
  send(TreeEvent(TreeEvent::UndoRedo{true}));
  EXPECT_EQ(store.keys(), (std::vector<std::uint64_t>{1, 2}));
  // The Edit menu's commands reach the same history.
  EXPECT_TRUE(qor_core::invoke_undo_redo(false));
  EXPECT_TRUE(store.keys().empty());
}

// The model's history takes the core's closer of open typing, so a change made while a text
// input's typing is open ends that typing first.
TEST_F(WindowCommands, TheModelsHistoryTakesTheCoresCloserOfOpenTyping) {
  EXPECT_TRUE(
      qor_core::undo_source_of(qor_model::UndoHistory::create(10)).take_pending_edit_closer);
}

TEST_F(WindowCommands, ADroppedHistoryOrNoneLeavesRequestsWithoutEffect) {
  send(TreeEvent(TreeEvent::UndoRedo{false}));  // no handler: nothing happens
  auto history = qor_model::UndoHistory::create(10);
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  history.reset();
  send(TreeEvent(TreeEvent::UndoRedo{false}));
  send(TreeEvent(TreeEvent::UndoRedo{true}));
  EXPECT_TRUE(store.keys().empty());
}

TEST_F(WindowCommands, EditCommandsReachTheStandardHandlerInsideABatch) {
  struct Seen {
    std::uint8_t command;
    bool batched;
  };
  auto seen = std::make_shared<std::vector<Seen>>();
  qor_core::set_standard_command_handler(
      qor::share_fn<void(std::uint8_t)>([seen](std::uint8_t command) {
        seen->push_back({command, qor_reactive::runtime_info().batch_depth > 0});
      }));
  for (std::uint64_t command : {0u, 1u, 2u, 3u, 4u, 256u}) {
    send(TreeEvent(TreeEvent::StandardCommand{command}));
  }
  ASSERT_EQ(seen->size(), 4u);  // no command 4, and 256 is not cut
  for (std::uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*seen)[i].command, i);
    EXPECT_TRUE((*seen)[i].batched);
  }
}

}  // namespace
}  // namespace qor_app::window_commands_test
