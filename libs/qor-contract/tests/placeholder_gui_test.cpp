/*
 * Placeholder labels are checked both when built directly and when reached through a pending
 * renderer registration. Both paths end in build_placeholder, so both must show the bracketed kind
 * and note it as missing a renderer.
 */
#include "qor_contract/placeholder.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "qor_contract/pending_renderers.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_contract::placeholder_gui_test {
namespace {

TEST(Placeholder, ShowsTheKindAndWarnsOncePerKind) {
  qor_testing::CaptureLog log;
  auto first = build_placeholder("qor.unknown");
  // The second build of the same kind must add neither a log line nor another entry to the missing
  // kinds.
  auto second = build_placeholder("qor.unknown");
  ASSERT_TRUE(GTK_IS_LABEL(first.get()));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(first.get())), "⟨qor.unknown⟩");
  EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(first.get())));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "WARN  qor_spec::placeholder: no renderer for piece kind \"qor.unknown\" on gtk — "
                "is the piece's gtk feature enabled? (rendering a placeholder)"});
  // The whole list is compared, so a kind already noted in it by other code would fail this.
  EXPECT_EQ(qor_core::missing_renderer_kinds(), std::vector<std::string>{"qor.unknown"});
}

TEST(Placeholder, PendingRenderersDrawThePlaceholderOfTheirKind) {
  qor_testing::CaptureLog log(qor::Level::Off);
  // Control index 3 is entry 6 of the pending kinds, since the three settings kinds come first;
  // the assertion below pins that order.
  const RendererRegistration stepper = control_renderer_registrations()[3]();
  ASSERT_EQ(stepper.kind, "qor.piece.stepper");
  const int props = 0;
  // The pending renderers never look at the backend.
  alignas(std::max_align_t) unsigned char backend_storage[16] = {};
  auto& backend = *reinterpret_cast<GtkBackend*>(backend_storage);
  auto widget = stepper.build(backend, qor::AnyRef(props), qor_core::NodeId{1, 2});
  ASSERT_TRUE(GTK_IS_LABEL(GTK_WIDGET(widget.get())));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(GTK_WIDGET(widget.get()))), "⟨qor.piece.stepper⟩");
  stepper.update(backend, GTK_WIDGET(widget.get()), qor::AnyRef(props));
  // The update leaves the text as it was built, whatever the props.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(GTK_WIDGET(widget.get()))), "⟨qor.piece.stepper⟩");
  EXPECT_EQ(qor_core::missing_renderer_kinds(), std::vector<std::string>{"qor.piece.stepper"});
}

}  // namespace
}  // namespace qor_contract::placeholder_gui_test
