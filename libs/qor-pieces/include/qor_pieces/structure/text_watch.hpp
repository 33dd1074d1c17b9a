#pragma once
// The watcher of a node's text that keeps one update record for the binding and copies each
// changed text into it, so a text no longer than one sent before reaches the tree without an
// allocation.

#include <optional>
#include <string>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/structure/binding_effects.hpp"

namespace qor_pieces {

// As watch_node_update for a text: `record` is made once, `text_of` gives its text field, and
// each changed text is copied into it before the record goes to `update_props` of `node`.
template <class Record, class TextOf>
void watch_node_text(Source<std::string> source, qor_core::NodeId node,
                     std::optional<std::string> previous, Record record, TextOf text_of,
                     bool relayout, qor::SourceLocation loc = qor::SourceLocation::current()) {
  watch_property(
      std::move(source), std::move(previous),
      [node, record = std::move(record), text_of = std::move(text_of),
       relayout](const std::string& value) mutable {
        text_of(record).assign(value);
        qor_core::with_tree(
            [&](qor_core::Tree& tree) { tree.update_props(node, record, relayout); });
      },
      loc);
}

}  // namespace qor_pieces
