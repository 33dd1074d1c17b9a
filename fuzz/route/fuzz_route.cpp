// Route texts and document arguments from arbitrary bytes: parsing never fails, the route text
// of a parsed route parses back to the same route, and splitting an argument list keeps order
// and takes nothing it was not given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "qor/utf8.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/routes.hpp"

namespace {

void check_route(std::string_view text) {
  const qor_core::ParsedRoute parsed = qor_core::parse_route(text);
  for (const std::string& segment : parsed.segments) {
    if (segment.empty() || !qor::utf8_valid(segment)) std::abort();
  }
  const std::string written = qor_core::route_text(parsed.segments, parsed.query);
  if (qor_core::parse_route(written) != parsed) std::abort();
  if (written.size() > 3 * text.size() + 2) std::abort();
}

// The bytes split at NUL, as the kernel hands a command line over; "regular files" are the
// arguments that end in ".f", so both answers are exercised without touching the disk.
void check_document_args(std::string_view bytes) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    args.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<std::string> documents = qor_core::select_document_args(
      args, [](const std::string& arg) { return arg.ends_with(".f"); });
  if (documents.size() >= args.size()) std::abort();
  std::size_t from = 1;
  for (const std::string& document : documents) {
    while (from < args.size() && args[from] != document) ++from;
    if (from == args.size()) std::abort();
    ++from;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_route(text);
  check_document_args(text);
  return 0;
}
