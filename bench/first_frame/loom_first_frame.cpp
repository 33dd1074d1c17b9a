// Qor Loom for the first-frame benchmark: the application itself, quitting right after its
// first frame is painted. The benchmark gives it a preference store with its items.

#include "after_paint_quit.hpp"
#include "app.hpp"
#include "element_ids.hpp"
#include "qor_app/run.hpp"
#include "qor_core/lifecycle_handlers.hpp"

int main(int argc, char** argv) {
  qor_core::on_lifecycle(qor_core::LifecyclePhase::DidLaunch,
                         qor::share_fn<void()>([] { qor_bench::quit_after_first_frame(); }));
  return qor_app::run(
      qorapp::build_app_description(), qorapp::ids::declarations(),
      [](qor_core::NodeId root) {
        qor_app::ContentFn content = qorapp::app_setup();
        content(root);
      },
      argc, argv);
}
