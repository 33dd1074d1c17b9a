// Presentations: the dialog mode, checking what waits for an answer, and answering the oldest.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "executor/arms.hpp"
#include "qor/scratch_dir.hpp"

namespace qor_script::arms {
namespace {

// The first member that applies wins: dismiss, text, path, button; none of them dismisses.
qor_core::PresentationAnswer answer_of(const step::Respond& respond) {
  if (respond.dismiss) return std::monostate{};
  if (respond.text) return *respond.text;
  if (respond.path) {
    const std::string& path = *respond.path;
    if (!path.empty() && path.front() == '/') return std::vector<std::string>{path};
    // The joined path keeps its bytes as they are: a base directory need not be UTF-8.
    return std::vector<std::string>{(qor::relative_base_dir() / path).native()};
  }
  if (respond.button) return static_cast<std::uint64_t>(*respond.button);
  return std::monostate{};
}

}  // namespace

Response dialog_mode(AutomationHost& host, const step::DialogMode& mode) {
  const bool scripted = mode.mode == qor_script_protocol::DialogMode::Scripted;
  if (std::optional<std::string> refusal = host.set_dialog_mode(scripted)) {
    return failure_reply(*refusal, false);
  }
  return plain_success();
}

Response assert_not_presented(AutomationHost& host) {
  const auto oldest = host.oldest_presentation();
  if (!oldest) return plain_success();
  return failure_reply(fmt::format("unanswered presentation: {}", quote_text(oldest->second)),
                       true);
}

Response assert_presented(AutomationHost& host, const step::AssertPresented& want) {
  const auto oldest = host.oldest_presentation();
  if (!oldest) return failure_reply("no modal presented", true);
  if (!want.title) return plain_success();
  const std::string actual = strip_isolation_marks(oldest->second);
  if (actual == strip_isolation_marks(*want.title)) return plain_success();
  return failure_reply(
      fmt::format("modal title {} != expected {}", quote_text(actual), quote_text(*want.title)),
      true);
}

Response respond(AutomationHost& host, const step::Respond& respond) {
  const auto oldest = host.oldest_presentation();
  if (!oldest) return failure_reply("no modal to respond to", true);
  // Whether it was still waiting does not matter: it waits no longer.
  host.respond_to_dialog(oldest->first, answer_of(respond));
  host.drain_effects();
  return plain_success();
}

}  // namespace qor_script::arms
