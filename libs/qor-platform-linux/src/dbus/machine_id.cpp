// The machine id the peer interface reports.

#include <fstream>
#include <iterator>

#include "dbus/standard_interfaces_impl.hpp"
#include "qor/text.hpp"
#include "qor/utf8.hpp"

namespace qor_platform_linux::detail {
namespace {

// The text of a file that reads completely as UTF-8.
std::optional<std::string> read_text_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !qor::utf8_valid(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> read_machine_id() {
  auto text = read_text_file("/etc/machine-id");
  if (!text) text = read_text_file("/var/lib/dbus/machine-id");
  std::string id = text ? qor::trim_ws(*text) : std::string();
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace qor_platform_linux::detail
