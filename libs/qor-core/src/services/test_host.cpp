// The test host: one pass-through node whose only child is the application's content or the view
// of the running test, swapped whole when the test host is called.
#include "qor_core/test_host.hpp"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_core {
namespace {

class HostedView {
 public:
  HostedView(NodeId node, qor_reactive::OwnerKey parent_owner, TestHost::Content content)
      : node_(node), parent_owner_(parent_owner), content_(std::move(content)) {}

  // Tears down what is shown, then builds the current test's view, or the content when no test
  // is current. A test's view that panics while it is built is torn down at once and its panic
  // noted for the run.
  void show() {
    tear_down();
    if (!with_tree([&](Tree& tree) { return TreeStructure(tree).contains(node_); })) return;
    const ConformanceView view = current_test_view();
    const bool for_test = static_cast<bool>(view);
    const qor::SharedFn<AnyPiece()> make = for_test ? view : content_;
    if (!make) return;
    const qor_reactive::OwnerKey owner =
        qor_reactive::with_owner(parent_owner_, [] { return qor_reactive::create_child_owner(); });
    // Kept before the build, so a build that panics is still torn down.
    *current_.borrow_mut() = owner;
    try {
      qor_reactive::untracked(
          [&] { qor_reactive::with_owner(owner, [&] { build_any((*make)(), node_); }); });
    } catch (const std::bad_alloc&) {
      throw;  // running out of memory is no failure of the page
    } catch (...) {
      if (!for_test) throw;
      set_page_panic(conformance_panic_text(std::current_exception()));
      tear_down();
    }
  }

  void tear_down() {
    if (!forget()) return;
    if (with_tree([&](Tree& tree) { return TreeStructure(tree).contains(node_); }))
      clear_children(node_);
  }

  // Stops what is shown and leaves its nodes to whoever removes the host's node. False when
  // nothing was shown.
  bool forget() {
    const std::optional<qor_reactive::OwnerKey> old =
        std::exchange(*current_.borrow_mut(), std::nullopt);
    if (!old) return false;
    // The view stops before its nodes go.
    qor_reactive::dispose_owner(*old);
    return true;
  }

 private:
  NodeId node_;
  qor_reactive::OwnerKey parent_owner_;
  TestHost::Content content_;
  qor::BorrowCell<std::optional<qor_reactive::OwnerKey>> current_;
};

}  // namespace

NodeId TestHost::build(NodeId parent) && {
  LayoutHints hints;
  hints.transparent = true;
  const NodeId node = add_layout_node(parent, std::make_shared<const FirstChildLayout>(), hints, 0);
  auto hosted =
      std::make_shared<HostedView>(node, qor_reactive::current_owner(), std::move(content_));
  auto host = qor::share_fn<void()>([weak = std::weak_ptr<HostedView>(hosted)] {
    if (const std::shared_ptr<HostedView> alive = weak.lock()) alive->show();
  });
  set_test_host(host);
  // The host leaves with its owner; a host installed after it stays.
  qor_reactive::on_cleanup([hosted, host] {
    remove_test_host(host);
    hosted->forget();
  });
  hosted->show();
  return node;
}

}  // namespace qor_core
