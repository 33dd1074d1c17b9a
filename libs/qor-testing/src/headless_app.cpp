// The headless application fixture.
#include "qor_testing/headless_app.hpp"

#include "qor/thread_slot.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_testing/reactive_posters.hpp"

namespace qor_testing {

void HeadlessApp::SetUp() {
  install_reactive_posters();
  log.emplace();
  auto backend = std::make_unique<RecordingBackend>();
  calls_ = backend->log();
  script_ = backend->script();
  views_ = backend->view_bindings();
  qor_core::GRef<GObject> content = RecordingBackend::make_widget("1v1");
  qor_core::install_tree(std::make_unique<qor_core::Tree>(std::move(backend), std::move(content),
                                                          kWindowWidth, kWindowHeight));
  // Tests start from an empty log; the start-up questions of the installation are not theirs.
  calls_->clear();
}

void HeadlessApp::TearDown() {
  if (qor_core::peek_tree_state() != nullptr) qor_core::install_tree(nullptr);
  qor::reset_thread_state_for_tests();
  EXPECT_EQ(RecordingBackend::live_widgets(), 0U) << "widgets leaked";
  log.reset();
}

}  // namespace qor_testing
