#pragma once
// The fixture of the leaf tests: the records the recording backend was handed (props at creation,
// updates afterwards) kept by type, a route that notes what it is asked to open, and an owner to
// build in whose disposal the tests control.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "noting_route.hpp"
#include "pieces_test_support.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/props.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/update_records.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces_test {

class LeavesTest : public PiecesTest {
 protected:
  // What the backend was handed, by record type.
  struct Seen {
    std::vector<qor_core::LabelProps> labels;
    std::vector<qor_core::ButtonProps> buttons;
    std::vector<qor_core::ProgressProps> progress;
    std::vector<qor_core::LabelUpdate> label_updates;
    std::vector<qor_core::ButtonUpdate> button_updates;
    std::vector<qor_core::ProgressUpdate> progress_updates;
  };

  void SetUp() override {
    PiecesTest::SetUp();
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_](std::string_view, qor::AnyRef props) {
          if (const auto* p = props.get_if<qor_core::LabelProps>()) seen->labels.push_back(*p);
          if (const auto* p = props.get_if<qor_core::ButtonProps>()) seen->buttons.push_back(*p);
          if (const auto* p = props.get_if<qor_core::ProgressProps>()) seen->progress.push_back(*p);
        });
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_](std::string_view, qor::AnyRef update) {
          if (const auto* u = update.get_if<qor_core::LabelUpdate>()) {
            seen->label_updates.push_back(*u);
          }
          if (const auto* u = update.get_if<qor_core::ButtonUpdate>()) {
            seen->button_updates.push_back(*u);
          }
          if (const auto* u = update.get_if<qor_core::ProgressUpdate>()) {
            seen->progress_updates.push_back(*u);
          }
        });
    route_ = qor_core::register_route(std::make_shared<NotingRoute>(opened_routes_));
    owner = qor_reactive::create_child_owner();
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner);
    qor_core::unregister_route(route_);
    script().on_props = nullptr;
    script().on_update = nullptr;
    PiecesTest::TearDown();
  }

  // Builds `piece` under the root inside the test's owner.
  template <class P>
  NodeId build(P piece) {
    return qor_reactive::with_owner(owner, [&] { return std::move(piece).build(root()); });
  }
  static void dispatch(NodeId node, qor_core::TreeEvent event) {
    qor_core::dispatch_event(node.bits(), std::move(event));
  }

  Seen& seen() { return *seen_; }
  // The route names opened, and the addresses handed to the system, in order.
  const std::vector<std::string>& opened_routes() const { return *opened_routes_; }
  Calls opened_uris() const { return calls_starting("open-uri "); }
  static std::string uri_line(std::string_view uri) { return "open-uri " + qor::debug_str(uri); }

  qor_reactive::OwnerKey owner;

 private:
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
  std::shared_ptr<std::vector<std::string>> opened_routes_ =
      std::make_shared<std::vector<std::string>>();
  qor_core::RouteId route_ = 0;
};

}  // namespace qor_pieces_test
