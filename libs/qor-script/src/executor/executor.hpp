#pragma once
// The step executor: performs one step on the main thread and answers it. Every problem a
// driver can cause comes back as a failure reply; the executor never waits; a condition that
// may still come true is a retryable failure that the bridge tries again.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "qor/expected.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_script/automation_host.hpp"
#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script {

using qor_script_protocol::Response;
using qor_script_protocol::Step;

// Runs the step's arm against `host`. `job_id` is the request's number.
Response execute_step(AutomationHost& host, const Step& step, std::uint32_t job_id);
// The same against this thread's host.
Response execute_step(const Step& step, std::uint32_t job_id);

// Reply shapes.
Response plain_success();
Response success_with_data(nlohmann::json data);
Response failure_reply(std::string_view text, bool retryable);

// A text of the step written as a quoted string: "a\"b".
std::string quote_text(std::string_view text);

// Failures of the id routines, all retryable: "no element {id}", "element vanished",
// "{id} has no visible frame", "ui transitions still settling".
template <class T>
using StepResult = qor::Expected<T, Response>;

StepResult<qor_core::NodeId> resolve_node(AutomationHost& host, std::string_view id);
// Dispatches the event to the node and drains the effects; the event is dropped when no node
// carries the id.
StepResult<qor::Unit> resolve_and_dispatch(AutomationHost& host, std::string_view id,
                                           qor_core::TreeEvent event);
StepResult<qor_core::NodeSnapshot> resolve_snapshot(AutomationHost& host, std::string_view id);
// Succeeds when the node's frame is wider and higher than 0.
StepResult<qor::Unit> require_visible_frame(AutomationHost& host, std::string_view id);
// Drains the effects, then asks whether transitions have settled.
StepResult<qor::Unit> settle_check(AutomationHost& host);

// The message in the current locale, with the members of `args` (an object; anything else adds
// nothing) as named arguments: numbers as numbers, strings as texts, other values as their
// compact JSON text.
std::string key_to_text(std::string_view key, const nlohmann::json& args);

// Texts are compared without the isolation marks U+2068 and U+2069 of localized arguments.
using qor_localization::strip_isolation_marks;

// The process-wide catalog of declared element-id families, built once on first use from the
// program's declarations.
const ElementIdCatalogResult& element_id_catalog();

// The catalog as the "id_catalog" operation answers it.
nlohmann::json element_id_catalog_json(const qor_script_protocol::ElementIdCatalog& catalog);

}  // namespace qor_script
