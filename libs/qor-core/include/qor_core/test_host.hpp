#pragma once
// The test build's root: it shows the application's own content, or, while an in-process
// conformance test runs, that test's view in its place. Each view is built in an owner of its
// own and torn down whole (effects, cleanups, nodes) when the next one replaces it. A panic while
// a test's view is built is contained and noted for the run (take_page_panic). Main thread.

#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"

namespace qor_core {

class TestHost {
 public:
  using Content = qor::SharedFn<AnyPiece()>;

  // `content` is what the host shows without a current test; empty shows nothing.
  explicit TestHost(Content content = nullptr) : content_(std::move(content)) {}

  // Installs the host as the thread's test host until its node's owner is disposed, and shows the
  // current test's view (or the content). Answers the host's pass-through layout node.
  NodeId build(NodeId parent) &&;

 private:
  Content content_;
};

// The host around the application's content, made by a closure returning a piece.
template <class F>
requires std::is_invocable_v<F&> TestHost test_host(F content) {
  return TestHost(qor::share_fn<AnyPiece()>(
      [content = std::move(content)]() mutable { return box_piece(content()); }));
}
inline TestHost test_host() { return TestHost(); }

}  // namespace qor_core
