// Arbitrary bytes as one automation request line; whatever reads must write back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qor_script_protocol/request.hpp"
#include "qor_script_protocol/script_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto request = qor_script_protocol::parse_request(line);
  if (!request.ok()) {
    // Errors quote only a short prefix of a value: their size never follows the line's.
    if (request.error().text().size() > 4096) std::abort();
    return 0;
  }
  const qor_script_protocol::Step& step = request.value().step;
  const auto again =
      qor_script_protocol::deserialize_step_content(qor_script_protocol::step_to_value(step));
  if (!again.ok()) std::abort();
  (void)qor_script_protocol::step_element_ids(step);
  (void)qor_script_protocol::script_to_yaml({&step, 1});
  return 0;
}
