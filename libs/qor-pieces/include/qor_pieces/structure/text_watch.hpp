#pragma once
// The watcher of a node's text. A change costs the producer's string and nothing more: the new
// text is moved into the record for the tree and taken back from it as the text now shown.

#include <string>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect_body.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace detail {

// The effect of one text binding: computes the text tracked and compares it with the one shown;
// a changed text goes to the tree untracked, in the record `wrap` makes of it, and comes back
// from the record (`text_of` gives its field) as the text shown.
template <class Wrap, class TextOf>
class NodeTextBody final : public qor_reactive::EffectBody {
 public:
  NodeTextBody(Source<std::string>::Producer producer, qor_core::NodeId node, std::string shown,
               Wrap wrap, TextOf text_of, bool relayout)
      : producer_(std::move(producer)),
        shown_(std::move(shown)),
        wrap_(std::move(wrap)),
        text_of_(std::move(text_of)),
        node_(node),
        relayout_(relayout) {}

  void run() override {
    std::string next = (*producer_)();
    if (next == shown_) return;
    auto record = wrap_(std::move(next));
    qor_reactive::untracked([&] {
      qor_core::with_tree(
          [&](qor_core::Tree& tree) { tree.update_props(node_, record, relayout_); });
    });
    shown_ = std::move(text_of_(record));
  }

 private:
  Source<std::string>::Producer producer_;
  std::string shown_;
  Wrap wrap_;
  TextOf text_of_;
  qor_core::NodeId node_;
  bool relayout_;
};

}  // namespace detail

// Follows a reactive `source` shown on `node` as `shown`: each changed text goes to
// `update_props` of `node` as the record `wrap` makes of it, with `relayout`. A fixed source
// binds nothing.
template <class Wrap, class TextOf>
void watch_node_text(const Source<std::string>& source, qor_core::NodeId node, std::string shown,
                     Wrap wrap, TextOf text_of, bool relayout,
                     qor::SourceLocation loc = qor::SourceLocation::current()) {
  const Source<std::string>::Producer* producer = source.producer();
  if (producer == nullptr) return;
  using Body = detail::NodeTextBody<Wrap, TextOf>;
  // Priority 0, as every binding that compares with the value shown.
  qor_reactive::create_effect(
      qor_reactive::make_body<Body>(*producer, node, std::move(shown), std::move(wrap),
                                    std::move(text_of), relayout),
      0, loc);
}

}  // namespace qor_pieces
