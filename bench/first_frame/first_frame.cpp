// A Qor program for the first-frame benchmark: the main window with its header bar and a column
// of ROWS labels (20 by default); it quits right after its first frame is painted.

#include <adwaita.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "after_paint_quit.hpp"
#include "qor/env.hpp"
#include "qor/parse.hpp"
#include "qor_app/run.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"

namespace {

void build(qor_core::NodeId root) {
  const int rows = qor::parse_int<int>(qor::env_text("ROWS").value_or("20")).value_or(20);
  const qor_core::NodeId column = qor_core::add_layout_node(
      root, std::make_shared<qor_core::StackLayout>(0.0, qor_core::StackAlignment::kStart, false),
      {}, 0);
  for (int i = 0; i < rows; ++i) {
    qor_core::add_native_node(column, "qor.label",
                              qor_core::LabelProps{"Item " + std::to_string(i)}, {});
  }
}

}  // namespace

int main(int argc, char** argv) {
  qor_core::on_lifecycle(qor_core::LifecyclePhase::DidLaunch,
                         qor::share_fn<void()>([] { qor_bench::quit_after_first_frame(); }));
  qor_core::AppDescription description;
  description.title = "First Frame";
  description.width = 960;
  description.height = 640;
  return qor_app::run(
      std::move(description), {}, [](qor_core::NodeId root) { build(root); }, argc, argv);
}
