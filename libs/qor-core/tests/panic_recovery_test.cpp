/*
 * Checks that a panic caught at an FFI boundary leaves the reactive runtime usable. With the
 * recovery hook installed, ffi_guard answers its fallback value and the runtime is reset, which
 * drops queued work. The native event entry uses the same containment, while panics in handlers
 * are already stopped further in, by the flush.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_test_support.hpp"
#include "qor/logger.hpp"
#include "qor/panic.hpp"
#include "qor_core/panic_recovery.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_testing/scoped_env.hpp"

namespace panic_recovery_test {
namespace {

using qor_core::TreeEvent;
using Lines = std::vector<std::string>;

class PanicRecovery : public qor_core_test::EventFixture {
 protected:
  // A guarded callback that leaves a turn-end callback queued and panics; answers whether that
  // callback still runs at the next drain (it does not once the runtime was reset).
  bool turn_end_survives_a_contained_panic() {
    bool ran = false;
    // The guard answers its fallback 7 in place of the result the panicking batch never returns.
    EXPECT_EQ(qor::ffi_guard(7,
                             [&]() -> int {
                               return qor_reactive::batch([&]() -> int {
                                 // The panic leaves the batch before its turn ends, so this
                                 // callback is still queued when the guard takes over.
                                 qor_reactive::defer_to_turn_end([&] { ran = true; });
                                 qor::panic("boom");
                               });
                             }),
              7);
    // An empty batch still ends a turn, which runs whatever is queued. It has to come before the
    // return, because the queued callback refers to the local ran.
    qor_reactive::batch([] {});
    return ran;
  }
};

// A hook different from the installed one, used to show that a later hook is refused and doesn't
// replace the first.
void never_installed() {}

TEST_F(PanicRecovery, AContainedPanicResetsTheReactiveRuntimeOnceInstalled) {
  EXPECT_TRUE(turn_end_survives_a_contained_panic()) << "no hook yet: nothing is reset";
  EXPECT_TRUE(qor_core::install_panic_recovery());
  EXPECT_FALSE(qor_core::install_panic_recovery());
  EXPECT_FALSE(qor::set_panic_recovery_hook(&never_installed));
  // Drops what the first contained panic logged, so the single line expected below belongs to the
  // second.
  log->clear();
  EXPECT_FALSE(turn_end_survives_a_contained_panic());
  EXPECT_EQ(log->lines(),
            (Lines{"ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: boom"}));
}

TEST_F(PanicRecovery, WithLoggingOffNothingIsLoggedButTheRuntimeIsStillReset) {
  qor_core::install_panic_recovery();
  qor_testing::ScopedEnv off("QOR_LOG", "off");
  // Logging is set up again after the variable changed, so that off takes effect. The reset must
  // not depend on the log line being written.
  qor::init_logging();
  EXPECT_FALSE(turn_end_survives_a_contained_panic());
  EXPECT_TRUE(log->lines().empty());
}

// The native event sink is called from signal handlers: nothing may unwind out of it.
TEST_F(PanicRecovery, TheNativeEventEntryContainsPanicsAndTheNextEventWorks) {
  qor_core::install_panic_recovery();
  Chain c = chain(0);
  record(c.leaf, "leaf");
  qor_core::set_event_observer(qor::share_fn<void(std::uint64_t, const TreeEvent&)>(
      [](std::uint64_t, const TreeEvent& event) {
        // Throws an int instead of a qor::Panic, so there is no message to log and the text
        // becomes <non-string panic>. The observer runs ahead of the handlers, so the leaf hears
        // nothing of this click.
        if (event.get_if<TreeEvent::Clicked>() != nullptr) throw 3;
      }));
  qor_core::on_native_event(c.leaf.bits(), TreeEvent::Clicked{});
  EXPECT_EQ(log->lines(), (Lines{"ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: "
                                 "<non-string panic>"}));
  EXPECT_TRUE(heard().empty());

  // Added after the recording handler, so the leaf is still recorded for Submitted before this one
  // panics.
  add(c.leaf, [](const TreeEvent& event) {
    if (event.get_if<TreeEvent::Submitted>() != nullptr) qor::panic("handler failed");
  });
  qor_core::on_native_event(c.leaf.bits(), TreeEvent::Submitted{});
  // One line comes from the observer's throw and one from the handler's panic.
  EXPECT_EQ(log->lines().size(), 2U);
  EXPECT_NE(log->lines().back().find("Cause: handler failed"), std::string::npos)
      << "contained by the flush, so not by the entry";

  qor_core::on_native_event(c.leaf.bits(), TreeEvent::Toggled{true});
  // The two entries are Submitted and Toggled. The click was stopped before it reached the
  // handlers.
  EXPECT_EQ(heard(), (Lines{"leaf", "leaf"}));
}

}  // namespace
}  // namespace panic_recovery_test
