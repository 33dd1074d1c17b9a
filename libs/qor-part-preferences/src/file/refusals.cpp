// The calling thread's last refused change of the store, for callers that tell the user why.
#include <optional>
#include <string>
#include <utility>

#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "store_io_impl.hpp"

namespace qor_part_preferences {
namespace {

std::optional<std::string>& last_refusal() {
  thread_local std::optional<std::string> refusal;
  return refusal;
}

}  // namespace

void detail::refuse_change_text(std::string text) {
  qor::log_record(qor::Level::Warn, kStoreLogTarget, text);
  last_refusal() = std::move(text);
}

void detail::clear_refusal() noexcept { last_refusal().reset(); }

std::optional<std::string> prefs_last_refusal() { return last_refusal(); }

}  // namespace qor_part_preferences
