/*
 * Turns a script document, or a bare list of steps, into YAML by building a JSON tree and printing
 * it as a block. Each flow entry is a map with one key, the op name, holding that step's members.
 * Extra entries are copied in first, so the fields the program knows win over extras of the same
 * name.
 */
#include "qor_script_protocol/script_document.hpp"

#include "qor/panic.hpp"
#include "qor_script_protocol/yaml_writer.hpp"

namespace qor_script_protocol {

using nlohmann::json;

json step_json_object(const Step& step) {
  json value = step_to_value(step);
  if (!value.is_object()) {
    qor::panic("internal error: entered unreachable code: internally tagged step is an object");
  }
  return value;
}

json step_document_object(const ScriptStep& script_step) {
  json object = json::object();
  for (const auto& [name, value] : script_step.extra) {
    // The step writer omits a false `native`, so nothing would overwrite a stale extra copy.
    if (name == "native" && std::holds_alternative<step::NavBack>(script_step.step)) continue;
    object[name] = value;
  }
  // Kept in a named variable because items() refers to the object it walks.
  const json own = step_json_object(script_step.step);
  for (const auto& [name, value] : own.items()) object[name] = value;
  return object;
}

json flow_entries(std::span<const ScriptStep> steps) {
  json entries = json::array();
  for (const ScriptStep& script_step : steps) {
    json object = step_document_object(script_step);
    if (!object.is_object()) {
      qor::panic("internal error: entered unreachable code: script step is an object");
    }
    object.erase("op");
    for (auto it = object.begin(); it != object.end();) {
      // Unset optionals arrive as null and are dropped, unless the extras name that key.
      if (it->is_null() && !script_step.extra.contains(it.key())) {
        it = object.erase(it);
      } else {
        ++it;
      }
    }
    json entry = json::object();
    entry[std::string(step_op_name(script_step.step))] =
        object.empty() ? json(nullptr) : std::move(object);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string script_document_to_yaml(const ScriptDocument& document) {
  json top = json::object();
  for (const auto& [name, value] : document.extra_entries) top[name] = value;
  // Only on_failure_stop decides this key, whatever the extras held.
  top.erase("on_failure");
  if (document.on_failure_stop) top["on_failure"] = "stop";
  top["flow"] = flow_entries(document.flow);
  return yaml_block(top);
}

std::string script_to_yaml(std::span<const Step> steps) {
  ScriptDocument document;
  document.flow.reserve(steps.size());
  for (const Step& step : steps) document.flow.push_back(ScriptStep{step, {}});
  return script_document_to_yaml(document);
}

}  // namespace qor_script_protocol
