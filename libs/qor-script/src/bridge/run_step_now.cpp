// One step on the main thread: the executor's reply, plus the id evidence of a successful step
// and the reduce-motion state on every reply.
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "executor/executor.hpp"
#include "executor/if_present.hpp"

namespace qor_script {
namespace {

// The entry of the catalog that the id decodes to; none when the catalog failed to build or
// the id is undeclared or malformed.
std::optional<std::string> declared_family(AutomationHost& host, std::string_view id) {
  const ElementIdCatalogResult& catalog = host.element_id_catalog();
  if (!catalog) return std::nullopt;
  auto entry = qor_script_protocol::decode_element_key(catalog.value(), id);
  if (!entry) return std::nullopt;
  return entry.value()->family;
}

}  // namespace

Response run_step_now(AutomationHost& host, const Step& step, std::uint32_t job_id) {
  const std::optional<qor_script_protocol::EvidenceClass> evidence_class =
      qor_script_protocol::step_evidence_class(step);
  const std::vector<std::string> ids = qor_script_protocol::step_element_ids(step);
  const std::string* optional_id = if_present_id(step);
  const bool absent = optional_id != nullptr && !host.find_by_element_id(*optional_id);

  Response reply = execute_step(host, step, job_id);

  if (reply.ok && !absent && !ids.empty() && evidence_class) {
    if (std::optional<std::string> family = declared_family(host, ids.front())) {
      reply.id_evidence = {{std::move(*family), *evidence_class}};
    }
  }
  reply.fast_animations = host.reduce_motion();
  return reply;
}

Response run_step_now(const Step& step, std::uint32_t job_id) {
  return run_step_now(automation_host(), step, job_id);
}

}  // namespace qor_script
