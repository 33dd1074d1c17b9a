#pragma once
// Script documents: the YAML text the recorder writes, "flow" holding one entry per step.

#include <nlohmann/json.hpp>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "qor_script_protocol/step.hpp"

namespace qor_script_protocol {

// A step with further members that join its own in the document (its own win on a clash).
struct ScriptStep {
  Step step;
  std::map<std::string, nlohmann::json> extra;
};

struct ScriptDocument {
  std::vector<ScriptStep> flow;
  std::map<std::string, nlohmann::json> extra_entries;
  bool on_failure_stop = false;  // adds "on_failure": "stop"
};

// The YAML text of a document holding only `steps` as its flow.
std::string script_to_yaml(std::span<const Step> steps);
std::string script_document_to_yaml(const ScriptDocument& document);

// step_to_value, which is an object for every step.
nlohmann::json step_json_object(const Step& step);

// The step's extra members with its own members laid over them.
nlohmann::json step_document_object(const ScriptStep& step);

// One entry per step: {"<op>": members without "op" and without nulls (unless an extra member
// of that name exists), or null when none remain}.
nlohmann::json flow_entries(std::span<const ScriptStep> steps);

}  // namespace qor_script_protocol
