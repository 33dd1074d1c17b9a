/*
 * Building the renderer registry is tested from the installed link table and from hand-made
 * tables, together with the resource bundle that the same start-up call registers. The table, the
 * environment variable and the asset source are state outside the registry, so a test sets up what
 * it needs before it builds. Log lines are captured to tell silent outcomes from warned ones.
 */
#include "qor_contract/renderer_registration.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qor/link_table.hpp"
#include "qor_contract/asset_source.hpp"
#include "qor_contract/pending_renderers.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_contract::renderer_registry_test {
namespace {

// The order matters: settings kinds come before controls, as in install_table, and the first test
// compares the sequence as a whole.
const std::vector<std::string_view> kTableKinds = {
    "qor-piece-settings.row", "qor-piece-settings.panel", "qor-piece-settings.slot",
    "qor.piece.combobox",     "qor.piece.colorpicker",    "qor.piece.searchfield",
    "qor.piece.stepper",      "qor.piece.datepicker",     "qor.piece.timepicker"};

// Installs the functions that return the spans, not the registrations themselves; records() then
// yields the individual entries.
void install_table() {
  qor::LinkTable<RegistrationFn>::install(
      {&settings_renderer_registrations, &control_renderer_registrations});
}

TEST(RendererRegistry, HoldsTheNineRegistrationsInTableOrderAndLogsNothing) {
  qor_testing::CaptureLog log;
  install_table();
  std::vector<std::string_view> table_kinds;
  for (RegistrationFn entry : qor::LinkTable<RegistrationFn>::records()) {
    const RendererRegistration registration = entry();
    table_kinds.push_back(registration.kind);
    EXPECT_NE(registration.build, nullptr) << registration.kind;
    EXPECT_NE(registration.update, nullptr) << registration.kind;
  }
  // Order is checked on the table, because the registry itself is only searched by kind.
  EXPECT_EQ(table_kinds, kTableKinds);

  const RendererRegistry registry = build_renderer_registry();
  EXPECT_EQ(registry.size(), 9u);
  for (std::string_view kind : kTableKinds) {
    auto found = registry.find(kind);
    ASSERT_NE(found, registry.end()) << kind;
    EXPECT_EQ(found->second.kind, kind);
  }
  // Kinds are matched by exact spelling, including case.
  EXPECT_EQ(registry.find("qor.piece.Stepper"), registry.end());
  EXPECT_TRUE(log.lines().empty());
}

// This test installs nothing and relies on the link table being empty when it runs.
TEST(RendererRegistry, IsEmptyWithoutATable) { EXPECT_TRUE(build_renderer_registry().empty()); }

// Two distinct builders let the duplicate test tell by address which registration was kept. They
// are never called, so an empty reference will do.
qor_core::GRef<GtkWidget> first_build(GtkBackend&, qor::AnyRef, qor_core::NodeId) { return {}; }
qor_core::GRef<GtkWidget> second_build(GtkBackend&, qor::AnyRef, qor_core::NodeId) { return {}; }
void no_update(GtkBackend&, GtkWidget*, qor::AnyRef) {}
RendererRegistration first() { return {"qor.x", &first_build, &no_update, nullptr, nullptr}; }
RendererRegistration second() { return {"qor.x", &second_build, &no_update, nullptr, nullptr}; }
RendererRegistration other() { return {"qor.y", &first_build, &no_update, nullptr, nullptr}; }

TEST(RendererRegistry, ALaterRegistrationOfAKindWinsWithAWarning) {
  qor_testing::CaptureLog log;
  // The duplicate is not adjacent to the first entry: qor.x is inserted, qor.y is inserted, then
  // qor.x is overwritten, giving two entries and one warning.
  const RegistrationFn table[] = {&first, &other, &second};
  const RendererRegistry registry = build_renderer_registry(table);
  EXPECT_EQ(registry.size(), 2u);
  EXPECT_EQ(registry.at("qor.x").build, &second_build);
  EXPECT_EQ(
      log.lines(),
      std::vector<std::string>{
          "WARN  qor_spec: duplicate renderer for piece kind qor.x — later registration wins"});
}

TEST(RendererRegistry, IgnoresAMissingResourceBundleSilently) {
  qor_testing::CaptureLog log;
  qor_testing::ScopedEnv env("QOR_GRESOURCE", "/no/such/bundle.gresource");
  install_table();
  EXPECT_EQ(build_renderer_registry().size(), 9u);
  // A null source also requires that no bundle was registered earlier in the process.
  EXPECT_EQ(asset_source(), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST(RendererRegistry, RegistersTheResourceBundleAsTheAssetSource) {
  qor_testing::TempDir dir;
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the resource compiler reads it. The same holds for the XML below.
  std::ofstream(dir.path() / "logo.txt") << "logo bytes";
  std::ofstream(dir.path() / "bundle.xml")
      << "<?xml version=\"1.0\"?><gresources><gresource prefix=\"/qor/assets\">"
         "<file>logo.txt</file></gresource></gresources>";
  const std::string command = "glib-compile-resources --sourcedir=" + dir.path().string() +
                              " --target=" + (dir.path() / "bundle.gresource").string() + " " +
                              (dir.path() / "bundle.xml").string();
  // The test needs glib-compile-resources to be found by the shell. Without a compiled bundle the
  // remaining checks would mean nothing, so it stops here.
  ASSERT_EQ(std::system(command.c_str()), 0);

  // The variable has to be set before the registry is built, because that call is what reads it.
  qor_testing::ScopedEnv env("QOR_GRESOURCE", (dir.path() / "bundle.gresource").string());
  (void)build_renderer_registry();
  const AssetSource source = asset_source();
  ASSERT_NE(source, nullptr);
  // The source prepends its prefix, so this looks up /qor/assets/logo.txt, the path formed by the
  // XML prefix and the file name.
  const auto bytes = source("logo.txt");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "logo bytes");
  EXPECT_EQ(source("missing.txt"), std::nullopt);
}

}  // namespace
}  // namespace qor_contract::renderer_registry_test
