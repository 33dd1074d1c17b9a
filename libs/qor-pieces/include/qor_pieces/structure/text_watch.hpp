#pragma once
// The watcher of a node's text. A change costs the producer's string and nothing more: the new
// text is moved into the binding's own update record, which also serves as the text shown.

#include <string>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect_body.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_pieces {
namespace detail {

// What a record needs besides its text: nothing, for most.
struct TextOnly {
  template <class Record>
  void operator()(Record&) const noexcept {}
};

// The effect of one text binding: computes the text tracked and compares it with the one shown,
// which the update record of the binding holds (`text_of` gives its field). A changed text is
// moved into the record, `refresh` brings the rest of the record in line with it, and the record
// goes to the tree with tracking ended: the producer's reads are the effect's only sources.
template <class Record, class TextOf, class Refresh>
class NodeTextBody final : public qor_reactive::EffectBody {
 public:
  NodeTextBody(Source<std::string>::Producer producer, qor_core::NodeId node, Record shown,
               TextOf text_of, Refresh refresh, bool relayout)
      : producer_(std::move(producer)),
        record_(std::move(shown)),
        shown_(&text_of(record_)),
        refresh_(std::move(refresh)),
        node_(node),
        relayout_(relayout) {}
  NodeTextBody(const NodeTextBody&) = delete;
  NodeTextBody& operator=(const NodeTextBody&) = delete;

  void run() override {
    std::string text = (*producer_)();
    // Tracking ends before the comparison (nothing below reads a source): a comparison straight
    // after the producer's copy of the text waits for the copied bytes to land.
    qor_reactive::end_tracking();
    if (text == *shown_) return;
    // The text shown is kept until the tree has the new one.
    std::string previous = std::move(*shown_);
    *shown_ = std::move(text);
    refresh_(record_);
    try {
      qor_core::with_tree([&](qor_core::Tree& tree) {
        qor_core::TreeNodeProps(tree).update_props(node_, record_, relayout_);
      });
    } catch (...) {
      *shown_ = std::move(previous);
      refresh_(record_);
      throw;
    }
  }

 private:
  Source<std::string>::Producer producer_;
  Record record_;
  // The record's text field: the body stays where it was made, and `refresh` keeps the record's
  // alternative.
  std::string* shown_;
  Refresh refresh_;
  qor_core::NodeId node_;
  bool relayout_;
};

}  // namespace detail

// Follows a reactive `source` shown on `node` through `shown`, the update record of its text as
// shown now: each changed text goes into the record's field that `text_of` gives, `refresh`
// updates the rest of the record, and the record goes to `update_props` of `node` with
// `relayout`. A fixed source binds nothing.
template <class Record, class TextOf, class Refresh = detail::TextOnly>
void watch_node_text(const Source<std::string>& source, qor_core::NodeId node, Record shown,
                     TextOf text_of, bool relayout, qor::SourceLocation loc, Refresh refresh = {}) {
  const Source<std::string>::Producer* producer = source.producer();
  if (producer == nullptr) return;
  using Body = detail::NodeTextBody<Record, TextOf, Refresh>;
  // Priority 0, as every binding that compares with the value shown.
  qor_reactive::create_effect(
      qor_reactive::make_body<Body>(*producer, node, std::move(shown), std::move(text_of),
                                    std::move(refresh), relayout),
      0, loc);
}

}  // namespace qor_pieces
