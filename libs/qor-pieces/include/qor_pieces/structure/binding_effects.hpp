#pragma once
// The effects through which a built piece follows its reactive options, built on the effect
// forms of qor_reactive::Effect (sync compares and pushes, sync_from starts from the value the
// build already showed, watch applies every run but the first). Values compare with `==`:
// doubles as IEEE values (a NaN always counts as a change), texts byte by byte, optionals by
// presence first.
//
//   watch_property    a piece option: compares with the value the build put into the props,
//                     or with nothing (then the first run sends)
//   bind_node_value   a reactive option of a node, from nothing shown: sent at once and on
//                     every real change; a fixed one binds nothing

#include <optional>
#include <utility>

#include "qor/any_box.hpp"
#include "qor/source_location.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {

// Follows `source` (a reactive one read tracked, a fixed one only at the first run) and hands
// each changed value to `apply`. `previous` is the value already shown; none makes the first run
// apply.
template <class T, class A>
void watch_property(Source<T> source, std::optional<T> previous, A apply,
                    qor::SourceLocation loc = qor::SourceLocation::current()) {
  auto compute = [source = std::move(source)] { return source.read(); };
  if (previous.has_value()) {
    qor_reactive::Effect::sync_from(std::move(*previous), std::move(compute), std::move(apply),
                                    loc);
  } else {
    qor_reactive::Effect::sync(std::move(compute), std::move(apply), loc);
  }
}

// The common watcher of a node: each changed value goes to `update_props` of `node` as the record
// `make_update` wraps it in, with `relayout`.
template <class T, class Make>
void watch_node_update(Source<T> source, qor_core::NodeId node, std::optional<T> previous,
                       Make make_update, bool relayout,
                       qor::SourceLocation loc = qor::SourceLocation::current()) {
  watch_property(
      std::move(source), std::move(previous),
      [node, make_update = std::move(make_update), relayout](const T& value) {
        const auto update = make_update(value);
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(node, update, relayout);
        });
      },
      loc);
}

// Shape A for a node option: nothing for a fixed value (the build put it into the props); a
// reactive one sends `make_update(value)` with `relayout` at once and on every real change.
template <class T, class Make>
void bind_node_value(const Source<T>& source, qor_core::NodeId node, Make make_update,
                     bool relayout, qor::SourceLocation loc = qor::SourceLocation::current()) {
  const typename Source<T>::Producer* producer = source.producer();
  if (producer == nullptr) return;
  qor_reactive::Effect::sync(
      [producer = *producer] { return (*producer)(); },
      [node, make_update = std::move(make_update), relayout](const T& value) {
        const auto update = make_update(value);
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(node, update, relayout);
        });
      },
      loc);
}

// `bind_node_value` of a flag, without relayout.
template <class Make>
void bind_node_flag(const Source<bool>& flag, qor_core::NodeId node, Make make_update,
                    qor::SourceLocation loc = qor::SourceLocation::current()) {
  bind_node_value(flag, node, std::move(make_update), false, loc);
}

}  // namespace qor_pieces
