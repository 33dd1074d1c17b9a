// wait_for and wait_idle answer at once; the bridge repeats them while they fail retryably.
#include "executor/arms.hpp"

namespace qor_script::arms {
namespace {

Response wait_reply_of(const StepResult<qor::Unit>& result) {
  return result ? plain_success() : result.error();
}

}  // namespace

Response wait_for(AutomationHost& host, const step::WaitFor& wait) {
  return wait_reply_of(require_visible_frame(host, wait.id));
}

Response wait_idle(AutomationHost& host) { return wait_reply_of(settle_check(host)); }

}  // namespace qor_script::arms
