// A message key and a step's args object turned into text in the current locale.
#include <string>

#include "executor/executor.hpp"
#include "qor/json_writer.hpp"
#include "qor_localization_ui/localized_text.hpp"

namespace qor_script {

std::string key_to_text(std::string_view key, const nlohmann::json& args) {
  qor_localization_ui::LocalizedText text = qor_localization_ui::text_key(key);
  if (args.is_object()) {
    // A JSON object keeps its members in byte order of their names.
    for (const auto& [name, value] : args.items()) {
      if (value.is_number()) {
        text = std::move(text).arg(name, value.get<double>());
      } else if (value.is_string()) {
        text = std::move(text).arg(name, value.get_ref<const std::string&>());
      } else {
        std::string compact;
        qor::JsonWriter(compact).value(value);
        text = std::move(text).arg(name, compact);
      }
    }
  }
  return qor_localization_ui::localize(text);
}

}  // namespace qor_script
