#pragma once
// The watcher of a node's text that keeps one text buffer for the binding, so a text no longer
// than one sent before reaches the tree without an allocation.

#include <optional>
#include <string>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/structure/binding_effects.hpp"

namespace qor_pieces {

// As watch_node_update for a text: the binding keeps one text buffer; each changed text is
// copied into it and moved into the record `wrap` makes, and taken back from the record
// (`text_of` gives its field) once the tree has it.
template <class Wrap, class TextOf>
void watch_node_text(Source<std::string> source, qor_core::NodeId node,
                     std::optional<std::string> previous, Wrap wrap, TextOf text_of, bool relayout,
                     qor::SourceLocation loc = qor::SourceLocation::current()) {
  watch_property(
      std::move(source), std::move(previous),
      [node, wrap = std::move(wrap), text_of = std::move(text_of), relayout,
       buffer = std::string()](const std::string& value) mutable {
        buffer.assign(value);
        auto record = wrap(std::move(buffer));
        qor_core::with_tree(
            [&](qor_core::Tree& tree) { tree.update_props(node, record, relayout); });
        buffer = std::move(text_of(record));
      },
      loc);
}

}  // namespace qor_pieces
