// The executor's dispatch: one arm per operation.
#include <optional>
#include <type_traits>
#include <variant>

#include "executor/arms.hpp"
#include "executor/if_present.hpp"

namespace qor_script {
namespace {

// tap, select and context_menu with if_present: once the interface has settled, an absent
// element is a success that does nothing. None when the arm should go on.
std::optional<Response> if_present_answer(AutomationHost& host, const Step& step) {
  // Null covers both a step of another kind and one of these three whose flag is off; either way
  // the arm runs with its usual checks.
  const std::string* id = if_present_id(step);
  if (id == nullptr) return std::nullopt;
  // Settling comes before the lookup because it drains the pending effects, and one of them may be
  // about to mount the element. Looking first could report success for an element that appears a
  // moment later. While transitions are still running, the retryable failure is the whole answer,
  // so the bridge asks again.
  StepResult<qor::Unit> settled = settle_check(host);
  if (!settled) return settled.error();
  // Only absence is turned into success. An element that is found goes on to its arm, where it can
  // still fail: a tap with if_present on a disabled element is refused like any other tap.
  if (!host.find_by_element_id(*id)) return plain_success();
  return std::nullopt;
}

}  // namespace

// Answers in two stages: the if_present check may finish the step early, otherwise the variant's
// current alternative picks the arm. Arms report problems through the returned Response, and this
// function passes it on unchanged. For example, a tap with if_present on an id that no node
// carries settles, finds nothing and returns plain success without entering the tap arm.
Response execute_step(AutomationHost& host, const Step& step, std::uint32_t job_id) {
  namespace s = qor_script_protocol::step;
  // Has to run before the arms, since the tap arm leaves out its own settle check when if_present
  // is set and relies on this one.
  if (std::optional<Response> answer = if_present_answer(host, step)) return *answer;
  // The lambda is instantiated once for each alternative of Step, and `if constexpr` keeps just
  // the matching branch, so each arm receives its own operation type without a cast. The
  // conditions compare exact types, so the order of the branches has no effect on which arm is
  // chosen.
  return std::visit(
      [&](const auto& op) -> Response {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, s::IdCatalog>) {
          return arms::id_catalog(host);
        } else if constexpr (std::is_same_v<Op, s::IdMounted>) {
          return arms::id_mounted(host);
        } else if constexpr (std::is_same_v<Op, s::WaitFor>) {
          return arms::wait_for(host, op);
        } else if constexpr (std::is_same_v<Op, s::WaitIdle>) {
          return arms::wait_idle(host);
        } else if constexpr (std::is_same_v<Op, s::MemoryUsage>) {
          return arms::memory_usage(host, op);
        } else if constexpr (std::is_same_v<Op, s::MemoryWatch>) {
          // Takes neither the host nor the operation, so its answer cannot depend on members of
          // the step.
          return arms::memory_watch();
        } else if constexpr (std::is_same_v<Op, s::Pause> || std::is_same_v<Op, s::ExpectExit>) {
          return plain_success();  // acknowledged only; the driver does the waiting
        } else if constexpr (std::is_same_v<Op, s::Focus>) {
          return arms::focus(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertFocused>) {
          return arms::assert_focused(host, op);
        } else if constexpr (std::is_same_v<Op, s::ScrollTo>) {
          return arms::scroll_to(host, op);
        } else if constexpr (std::is_same_v<Op, s::Tap>) {
          return arms::tap(host, op);
        } else if constexpr (std::is_same_v<Op, s::Key>) {
          return arms::key(host, op);
        } else if constexpr (std::is_same_v<Op, s::Drag>) {
          return arms::drag(host, op);
        } else if constexpr (std::is_same_v<Op, s::Hover>) {
          return arms::hover(host, op);
        } else if constexpr (std::is_same_v<Op, s::Pan>) {
          return arms::pan(host, op);
        } else if constexpr (std::is_same_v<Op, s::Pinch>) {
          return arms::pinch(host, op);
        } else if constexpr (std::is_same_v<Op, s::Submit>) {
          return arms::submit(host, op);
        } else if constexpr (std::is_same_v<Op, s::Input>) {
          return arms::input(host, op);
        } else if constexpr (std::is_same_v<Op, s::SetValue>) {
          return arms::set_value(host, op);
        } else if constexpr (std::is_same_v<Op, s::Toggle>) {
          return arms::toggle(host, op);
        } else if constexpr (std::is_same_v<Op, s::Activate>) {
          return arms::activate(host, op);
        } else if constexpr (std::is_same_v<Op, s::Select>) {
          return arms::select(host, op);
        } else if constexpr (std::is_same_v<Op, s::Reorder>) {
          return arms::reorder(host, op);
        } else if constexpr (std::is_same_v<Op, s::DeleteRow>) {
          return arms::delete_row(host, op);
        } else if constexpr (std::is_same_v<Op, s::SwipeRow>) {
          return arms::swipe_row(host, op);
        } else if constexpr (std::is_same_v<Op, s::Expand>) {
          return arms::expand(host, op);
        } else if constexpr (std::is_same_v<Op, s::TreeMove>) {
          return arms::tree_move(host, op);
        } else if constexpr (std::is_same_v<Op, s::Undo>) {
          // Undo and redo share one arm; the flag is false for undo and true for redo.
          return arms::undo_redo(host, false);
        } else if constexpr (std::is_same_v<Op, s::Redo>) {
          return arms::undo_redo(host, true);
        } else if constexpr (std::is_same_v<Op, s::ContextMenu>) {
          return arms::context_menu(host, op);
        } else if constexpr (std::is_same_v<Op, s::Menu>) {
          return arms::menu(host, op);
        } else if constexpr (std::is_same_v<Op, s::Toolbar>) {
          return arms::toolbar(host, op);
        } else if constexpr (std::is_same_v<Op, s::WebEval>) {
          return arms::web_eval(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertVisible>) {
          return arms::assert_visible(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertMissing>) {
          return arms::assert_missing(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertHidden>) {
          return arms::assert_hidden(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertText>) {
          return arms::assert_text(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertValue>) {
          return arms::assert_value(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertFrame>) {
          return arms::assert_frame(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertOpenedUrl>) {
          return arms::assert_opened_url(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertAnnounced>) {
          return arms::assert_announced(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertNative>) {
          return arms::assert_native(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertNoPlaceholders>) {
          return arms::assert_no_placeholders(host, op);
        } else if constexpr (std::is_same_v<Op, s::A11yAudit>) {
          return arms::a11y_audit(host, op);
        } else if constexpr (std::is_same_v<Op, s::SamplePixel>) {
          // The request number goes to just two arms, this one and the screenshot arm below; the
          // other arms never see it.
          return arms::sample_pixel(host, op, job_id);
        } else if constexpr (std::is_same_v<Op, s::Screenshot>) {
          return arms::screenshot(host, op, job_id);
        } else if constexpr (std::is_same_v<Op, s::CloseWindow>) {
          return arms::close_window(host, op);
        } else if constexpr (std::is_same_v<Op, s::DeepLink>) {
          return arms::deep_link(host, op);
        } else if constexpr (std::is_same_v<Op, s::OpenUrl>) {
          return arms::open_url(host, op);
        } else if constexpr (std::is_same_v<Op, s::Navigate>) {
          return arms::navigate(host, op);
        } else if constexpr (std::is_same_v<Op, s::NavBack>) {
          return arms::nav_back(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertRoute>) {
          return arms::assert_route(host, op);
        } else if constexpr (std::is_same_v<Op, s::DialogMode>) {
          return arms::dialog_mode(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertNotPresented>) {
          // The operation is not passed on: the arm asks the host for the oldest unanswered
          // presentation and fails if there is one, so no member of the step could change the
          // result.
          return arms::assert_not_presented(host);
        } else if constexpr (std::is_same_v<Op, s::AssertPresented>) {
          return arms::assert_presented(host, op);
        } else if constexpr (std::is_same_v<Op, s::Respond>) {
          return arms::respond(host, op);
        } else if constexpr (std::is_same_v<Op, s::Tests>) {
          return arms::tests();
        } else if constexpr (std::is_same_v<Op, s::RunTests>) {
          return arms::run_tests(host, op);
        } else if constexpr (std::is_same_v<Op, s::SizeClass>) {
          return arms::size_class(host, op);
        } else if constexpr (std::is_same_v<Op, s::Resize>) {
          return arms::resize(host, op);
        } else {
          // The condition depends on Op, so it is evaluated only if an alternative reaches this
          // branch. Adding an operation to Step without an arm then stops the build here instead
          // of failing while a script runs. A plain `false` could be rejected even with every
          // operation handled.
          static_assert(sizeof(Op) == 0, "every operation has an arm");
        }
      },
      step);
}

// The host is looked up again for each step, so one installed between two steps serves the second.
// Within a step the same reference is used throughout.
Response execute_step(const Step& step, std::uint32_t job_id) {
  return execute_step(automation_host(), step, job_id);
}

}  // namespace qor_script
