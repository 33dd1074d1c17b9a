// The main window's content: tree, root handler, application content and start-up tasks.
#include "window_content.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor/env.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/launcher_shortcuts.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/size_class.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_app {
namespace {

constexpr std::uint32_t kAutodriveDelayMs = 800;

void build_window_content(ContentFn content, std::unique_ptr<qor_core::Backend> backend,
                          qor_core::GRef<GObject> widget, double width, double height) {
  auto tree =
      std::make_unique<qor_core::Tree>(std::move(backend), std::move(widget), width, height);
  const qor_core::NodeId root = qor_core::TreeStructure(*tree).root();
  qor_core::install_tree(std::move(tree));
  set_root_size_class(root, width, height);
  qor_core::warn_undeliverable_lifecycle_handlers();
  qor_core::with_tree([root](qor_core::Tree& tree) {
    qor_core::TreeHandlers(tree).add_handler(
        root, qor::share_fn<void(const qor_core::TreeEvent&)>(
                  [root](const qor_core::TreeEvent& event) { on_window_event(root, event); }));
  });
  const qor_reactive::OwnerKey window_owner = qor_reactive::with_owner(
      qor_reactive::root_owner(), [] { return qor_reactive::create_child_owner(); });
  qor_core::register_main_window(root, window_owner);
  qor_reactive::with_owner(window_owner, [&] { content(root); });
  qor_core::with_tree([](qor_core::Tree& tree) {
    qor_core::TreeLayout layout(tree);
    layout.request_layout();
    layout.commit_layout();
  });
  qor_core::push_drain_hook();
  qor_core::publish_launcher_shortcuts();
  qor_core::publish_status();
  qor_core::queue_open_documents(qor_core::collect_document_args());
  qor_reactive::post_main_task([] { qor_core::open_queued_documents(); });
  if (const auto url = qor::env_text("QOR_OPEN_URL")) qor_core::queue_open_url(*url);
  qor_reactive::post_main_task([] { qor_core::drain_url_queue(); });
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::DidLaunch);
  qor_reactive::post_main_task([] { qor_core::open_pending_deep_link(); });
  if (auto script = qor::env_text("QOR_AUTODRIVE")) {
    qor_reactive::post_main_task_after(kAutodriveDelayMs, [script = std::move(*script)] {
      if (const auto run = qor_core::run_hooks().run_autodrive) run(script);
    });
  }
}

}  // namespace

void set_root_size_class(qor_core::NodeId root, double width, double height) {
  qor_core::set_size_class(root, qor_core::height_class(height), qor_core::width_class(width));
}

qor_core::WindowContentBuilder window_content_builder(ContentFn content) {
  return [content = std::move(content)](std::unique_ptr<qor_core::Backend> backend,
                                        qor_core::GRef<GObject> widget, double width,
                                        double height) mutable {
    build_window_content(std::move(content), std::move(backend), std::move(widget), width, height);
  };
}

void on_window_event(qor_core::NodeId root, const qor_core::TreeEvent& event) {
  if (const auto* undo = event.get_if<qor_core::TreeEvent::UndoRedo>()) {
    qor_core::invoke_undo_redo(undo->redo);  // each runs inside a batch; none installed: nothing
  } else if (const auto* edit = event.get_if<qor_core::TreeEvent::StandardCommand>()) {
    if (edit->command < 4)
      qor_core::invoke_standard_command(static_cast<std::uint8_t>(edit->command));
  } else if (const auto* resized = event.get_if<qor_core::TreeEvent::WindowResized>()) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeLayout(tree).set_root_size(resized->width, resized->height);
    });
    set_root_size_class(root, resized->width, resized->height);
  } else if (const auto* route = event.get_if<qor_core::TreeEvent::RouteRequested>()) {
    if (route->route != qor_core::nav_state_key().value_or(std::string())) {
      qor_core::open_requested_route(route->route);
    }
  }
}

}  // namespace qor_app
