#pragma once

// Readiness checks that automation polls before it trusts what is on screen. Process-wide.

namespace qor_core {

// Answers true once its part of the interface has finished rendering.
using RenderCheckpoint = bool (*)();

// Adds a check after those already registered. Any thread.
void register_render_checkpoint(RenderCheckpoint checkpoint);

// Calls the registered checks in registration order, outside the lock, and stops at the first
// that answers false. True when every check answers true or none is registered.
bool run_render_checkpoints();

}  // namespace qor_core
