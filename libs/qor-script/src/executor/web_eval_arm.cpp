// web_eval: the script goes to the evaluator a web view piece registered for its node; the
// answer arrives in a cell that the next attempt reads, so the arm never waits.
#include <fmt/format.h>

#include <map>
#include <memory>
#include <utility>

#include "executor/arms.hpp"
#include "qor/thread_slot.hpp"

namespace qor_script::arms {
namespace {

// Pending, or the evaluator's text or error text.
using WebEvalCell = std::shared_ptr<std::optional<qor::Expected<std::string>>>;

struct PendingWebEval {
  std::uint32_t polls = 0;
  WebEvalCell answer;
};

// Keyed by (id, script); lives on the main thread for the life of the process.
struct PendingWebEvals {
  std::map<std::pair<std::string, std::string>, PendingWebEval> entries;
};

thread_local constinit qor::ThreadSlot<PendingWebEvals> pending_slot{"pending web evals"};

// After this many polls without an answer, the next attempt hands the script over again.
constexpr std::uint32_t kMaxPolls = 25;

// A whole JSON string literal stands for the string it holds.
std::string result_text(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_string()) return parsed.get<std::string>();
  }
  return text;
}

}  // namespace

Response web_eval(AutomationHost& host, const step::WebEval& eval) {
  StepResult<qor_core::NodeId> node = resolve_node(host, eval.id);
  if (!node) return node.error();
  const std::string id = quote_text(eval.id);
  const Response awaiting =
      failure_reply(fmt::format("web_eval {}: awaiting the engine", id), true);
  auto& entries = pending_slot.get().entries;
  const auto key = std::make_pair(eval.id, eval.script);
  auto found = entries.find(key);
  if (found == entries.end()) {
    auto cell = std::make_shared<std::optional<qor::Expected<std::string>>>();
    qor_core::PieceReply reply = [cell](qor::Expected<std::string> answer) {
      *cell = std::move(answer);
    };
    if (!host.call_piece_op(node.value(), "qor.webview.eval", eval.script, std::move(reply))) {
      return failure_reply(
          fmt::format("web_eval {}: not a web view (or no webview piece registered an evaluator)",
                      id),
          false);
    }
    // The evaluator may look the map up again; take the slot afresh.
    pending_slot.get().entries[key] = PendingWebEval{0, std::move(cell)};
    return awaiting;
  }
  if (!*found->second.answer) {
    if (++found->second.polls > kMaxPolls) entries.erase(found);
    return awaiting;
  }
  qor::Expected<std::string> answer = std::move(**found->second.answer);
  entries.erase(found);
  if (!answer) return failure_reply(fmt::format("web_eval {}: {}", id, answer.error()), true);
  const std::string result = result_text(std::move(answer.value()));
  if (eval.contains && result.find(*eval.contains) == std::string::npos) {
    return failure_reply(fmt::format("web_eval {}: result {} does not contain {}", id,
                                     quote_text(result), quote_text(*eval.contains)),
                         true);
  }
  if (eval.text && result != *eval.text) {
    return failure_reply(fmt::format("web_eval {}: result {}, expected {}", id, quote_text(result),
                                     quote_text(*eval.text)),
                         true);
  }
  return plain_success();
}

}  // namespace qor_script::arms
