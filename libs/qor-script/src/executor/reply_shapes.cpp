// The three shapes of an executor reply, and how a step's own texts appear in failure texts.
#include <utility>

#include "executor/executor.hpp"
#include "qor/text_forms.hpp"

namespace qor_script {

Response plain_success() {
  Response reply;
  reply.ok = true;
  return reply;
}

Response success_with_data(nlohmann::json data) {
  Response reply = plain_success();
  reply.data = std::move(data);
  return reply;
}

Response failure_reply(std::string_view text, bool retryable) {
  Response reply;
  reply.error = std::string(text);
  reply.retryable = retryable;
  return reply;
}

std::string quote_text(std::string_view text) { return qor::debug_str(text); }

}  // namespace qor_script
