/*
 * Reads a request line into a token and a step. parse_request owns the reader and read_request
 * takes one value from it, as an object or a two-element array, handing the step's value to
 * deserialize_step. The first error ends the reading and is passed up unchanged. A request is
 * returned once the reader has also confirmed the end of the line.
 */
#include "qor_script_protocol/request.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace qor_script_protocol {
namespace {

using qor::JsonKind;
using qor::JsonReader;
using qor::JsonResult;

// Becomes part of the refusal text that the peer sees.
constexpr std::string_view kRequestExpected = "struct Request";

JsonResult<Request> refuse(qor::JsonError error) {
  return JsonResult<Request>::failure(std::move(error));
}

JsonResult<Request> read_request(JsonReader& reader) {
  const JsonResult<JsonKind> kind = reader.peek();
  if (!kind.ok()) return refuse(kind.error());
  // Optionals tell "not seen yet" from an empty token or a default step, which the duplicate and
  // missing checks rely on.
  std::optional<std::string> token;
  std::optional<Step> step;
  if (kind.value() == JsonKind::Object) {
    const auto begun = reader.begin_object(kRequestExpected);
    if (!begun.ok()) return refuse(begun.error());
    while (true) {
      JsonResult<std::optional<std::string>> name = reader.next_member();
      if (!name.ok()) return refuse(name.error());
      if (!name.value()) break;
      const std::string& member = *name.value();
      if (member == "token") {
        // Checked before the value is read, so a repeated member is refused whatever it holds.
        if (token) return refuse(reader.error_here("duplicate field `token`"));
        JsonResult<std::string> text = reader.read_string("a string");
        if (!text.ok()) return refuse(text.error());
        token = std::move(text).value();
      } else if (member == "step") {
        if (step) return refuse(reader.error_here("duplicate field `step`"));
        JsonResult<Step> read = deserialize_step(reader);
        if (!read.ok()) return refuse(read.error());
        step = std::move(read).value();
      } else {
        // The value of an unknown member has to be consumed, or the next call would not stand at a
        // member name.
        const auto skipped = reader.skip_value();
        if (!skipped.ok()) return refuse(skipped.error());
      }
    }
    // Token is tested first, so `{}` reports the token and not the step.
    if (!token) return refuse(reader.error_here("missing field `token`"));
    if (!step) return refuse(reader.error_here("missing field `step`"));
    return Request{std::move(*token), std::move(*step)};
  }
  if (kind.value() != JsonKind::Array) return refuse(reader.invalid_type(kRequestExpected));
  const auto begun = reader.begin_array(kRequestExpected);
  if (!begun.ok()) return refuse(begun.error());
  // `found` counts the elements read so far: `[]` gives 0 and `["t"]` gives 1.
  const auto too_short = [&](int found) {
    return refuse(reader.error_here(
        fmt::format("invalid length {}, expected struct Request with 2 elements", found)));
  };
  JsonResult<bool> more = reader.next_element();
  if (!more.ok()) return refuse(more.error());
  if (!more.value()) return too_short(0);
  JsonResult<std::string> text = reader.read_string("a string");
  if (!text.ok()) return refuse(text.error());
  more = reader.next_element();
  if (!more.ok()) return refuse(more.error());
  if (!more.value()) return too_short(1);
  JsonResult<Step> read = deserialize_step(reader);
  if (!read.ok()) return refuse(read.error());
  more = reader.next_element();
  if (!more.ok()) return refuse(more.error());
  // A third element is refused here, while unknown object members are skipped.
  if (more.value()) return refuse(reader.error_here("trailing characters"));
  return Request{std::move(text).value(), std::move(read).value()};
}

}  // namespace

JsonResult<Request> parse_request(std::string_view line) {
  JsonReader reader(line);
  JsonResult<Request> request = read_request(reader);
  if (!request.ok()) return request;
  // Catches text after the value, such as a second request in the same line.
  const auto finished = reader.finish();
  if (!finished.ok()) return refuse(finished.error());
  return request;
}

}  // namespace qor_script_protocol
