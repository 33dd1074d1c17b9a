#pragma once

// What the GTK backend sends to the tree, caught for a test: the backend's event sink appends
// every event, with its node, to a list the test reads.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {

using Delivered = std::vector<std::pair<std::uint64_t, qor_core::TreeEvent>>;

// Points the sink of this thread's backend at `into`.
inline void deliver_events_into(std::shared_ptr<Delivered> into) {
  GtkBackend().set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
      [into = std::move(into)](std::uint64_t node, qor_core::TreeEvent event) {
        into->emplace_back(node, std::move(event));
      }));
}

// A fresh list that receives every event from now on.
inline std::shared_ptr<Delivered> capture_delivered_events() {
  auto events = std::make_shared<Delivered>();
  deliver_events_into(events);
  return events;
}

}  // namespace qor_toolkit_gtk
