#pragma once
// Content shown over its window on demand. A "qor.cover" node sits where the piece is built but
// takes no room; writing a route text into `presented_route` builds that text's content under
// it and asks the backend to show it, writing none asks the backend to dismiss it, and the
// content goes only once the backend reports the dismissal finished. A routed cover answers
// deep links and automation as a navigation route. Main thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "qor/function.hpp"
#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/nav/nav_scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

using CoverBackground = qor::SharedFn<qor_core::Color(const std::string&)>;
using CoverContent = qor::SharedFn<qor_core::AnyPiece(const std::string&)>;

// What a cover hands the content it builds: the generation of the presentation (0 once it is
// dismissed) and how many covers enclose the content, itself included.
struct CoverContext {
  SharedCell<std::uint64_t> generation;
  std::size_t depth = 0;
};

struct Cover : Decoratable<Cover> {
  CoverBackground background;  // none: the backend's own
  qor_reactive::Signal<std::optional<std::string>> presented_route;
  CoverContent content;
  std::uint8_t sheet = 0;  // 1: a sheet, emulated where the backend has none
  std::uint8_t no_emulation = 0;
  std::uint8_t large = 0;
  std::uint8_t routed = 0;  // nonzero: registers a navigation route

  qor_core::NodeId build(qor_core::NodeId parent) &&;
};

// The sheet a backend without sheets of its own is given: a dimmed layer over the whole area
// and, centred on it, a panel holding `content`. Answers the outermost node.
qor_core::NodeId build_sheet_emulation(qor_core::AnyPiece content, qor_core::NodeId parent,
                                       bool large);

}  // namespace qor_pieces
