#pragma once
// How work reaches the main loop: the GLib posters, the one routine that runs every posted task,
// and the reactive runtime's hooks that the launch step installs.

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_records.hpp"

namespace qor_core {

// Adds a per-frame callback to a node's widget; answers the callback's handle.
using TreeAccessHook =
    qor::SharedFn<TickGuard(NodeId, qor::UniqueFunction<void(const FrameInfo&)>)>;

// Runs the task and releases it. A panic is contained: logged at WARN (target "qor_core") with
// its text, or "unknown panic", and the reactive runtime is reset. Main thread.
void run_boxed_now(qor::UniqueFunction<void()> task);

// What both posters do when their source fires: the task runs through run_boxed_now at once
// when the tree is free, else after the current tree call. Main thread.
void run_posted_task(qor::UniqueFunction<void()> task);

// Installs the main poster (g_idle_add_full) and the delayed poster (g_timeout_add_full), both at
// G_PRIORITY_DEFAULT on the default main context. A poster installed earlier stays; true when
// both of these were installed. Tasks may be posted from any thread.
bool install_glib_posters();

// Installs the reactive runtime's drain-request hook (an idle source that drains effects when
// the tree is free) and task hook (spawn_presentation_task, answering a TaskHandle), then the
// tree-access hook of this thread. Replaces earlier hooks. Adds, once per thread, the layout
// commit after every drain round (see push_drain_hook). Main thread.
void install_reactive_hooks();

// Adds a per-frame callback to `node` through the installed tree, then flushes as after every
// tree call. Panics "qor: no tree installed on this thread" without a tree.
TickGuard tree_access_hook(NodeId node, qor::UniqueFunction<void(const FrameInfo&)> callback);
// The tree-access hook installed on this thread (empty before install_reactive_hooks).
TreeAccessHook installed_tree_access_hook();

// Adds, once per thread, the persistent turn-end callback that commits layout after every drain
// round; a round that ends while the tree is in use or not installed leaves it to the next.
void push_drain_hook();

}  // namespace qor_core
