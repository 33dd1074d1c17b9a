#pragma once
// What a navigation host shares with the pieces built inside it: its container, the sizes of its
// pages, the back handlers of the pages shown in it and the count of pieces holding back.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_page.hpp"

namespace qor_pieces {

// The page builders of a host's static sections, by key.
using SectionPageMap = std::unordered_map<std::string, PageBuilder>;

// A shown page's companion, told that back was asked for: true when the native view already
// popped the page, false when the page is to be popped.
using BackHandler = qor::SharedFn<void(bool popped)>;
using VisibilityPredicate = qor::SharedFn<bool()>;

// One navigation host on the scope stack; a copy shares every cell.
struct NavScope {
  qor_core::NodeId host;  // the "qor.nav" node the scope's pages are built under
  SharedCell<PageSizes> page_sizes;
  SharedCell<SectionPageMap> static_pages;
  SharedCell<std::vector<BackHandler>> back_handlers;  // the companions of the shown pages
  SharedCell<bool> isolated;                           // the host shows its pages side by side
  SharedCell<std::uint64_t> intercepts;  // pieces of the scope holding back navigation
};

// A scope with fresh cells around `host`.
NavScope new_nav_scope(qor_core::NodeId host);

}  // namespace qor_pieces
