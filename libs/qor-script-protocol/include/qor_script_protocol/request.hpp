#pragma once
// The driver's request line: a token and one step.

#include <string>
#include <string_view>

#include "qor/json_reader.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script_protocol {

struct Request {
  std::string token;
  Step step;
  friend bool operator==(const Request&, const Request&) = default;
};

// Reads one request line (object {"token":…,"step":…} in any member order, or [token, step]).
// Exactly one JSON value may stand in the line. The error's text() is what the peer is told
// after "bad request: ".
qor::JsonResult<Request> parse_request(std::string_view line);

}  // namespace qor_script_protocol
