// Arbitrary bytes as request lines whose steps run through the executor on a scripted host that
// knows a few elements of every kind the arms look at. Every step must be answered (success, or
// a failure with a text); nothing may crash, and no step may leave the modifier override set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "executor/executor.hpp"
#include "qor_script_protocol/request.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace {

void furnish(qor_testing::FakeAutomationHost& host) {
  qor_testing::FakeNode& picker = host.add("field_kind");
  picker.kind = "qor.picker";
  picker.snapshot->options = {"Text", "Number", "Date"};
  host.add("item_list").kind = "qor.list";
  host.add("t").tree_rows = std::map<std::string, std::uint64_t>{{"r", 1}};
  host.add("hidden").frame = std::nullopt;
  host.add("gone").snapshot = std::nullopt;
  qor_core::NativeInspection native;
  native.bounds = qor_core::Rect{0, 0, 10, 10};
  native.native_checks = true;
  host.add("native").native = native;
  qor_core::menu::Action open;
  open.label = "Open";
  open.command = 5;
  host.menu_bar = {qor_core::MenuItem{open}};
  host.nodes["item_list"].context_menu = host.menu_bar;
  qor_core::ItemSpec seg;
  seg.id = "seg";
  seg.command = 7;
  seg.kind = qor_core::item::Picker{{{"A", {}}}, 0};
  host.toolbar = {seg};
  host.piece_op = [](qor_core::NodeId, std::string_view payload, qor_core::PieceReply reply) {
    reply(std::string(payload));
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qor_testing::FakeAutomationHost host;
  furnish(host);
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    qor::JsonResult<qor_script_protocol::Request> request =
        qor_script_protocol::parse_request(bytes.substr(start, end - start));
    if (request) {
      const qor_script_protocol::Response reply =
          qor_script::execute_step(host, request.value().step, 1);
      if (!reply.ok && reply.error.value_or("").empty()) std::abort();
      if (host.modifiers) std::abort();
      // Gestures are bounded: no step sends more than two events per allowed repeat or step.
      if (host.events.size() > 2 * 10000 + 4) std::abort();
      host.events.clear();
      host.log.clear();
      host.calls.clear();
    }
    start = end + 1;
  }
  return 0;
}
