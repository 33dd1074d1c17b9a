/*
 * Checks that a kind without a renderer is warned about once, however often it is reported, and is
 * kept in a sorted list. Each test reports kinds through warn_missing_renderer and then compares
 * two results: what a CaptureLog took and what missing_renderer_kinds returns. The list is
 * compared whole, so it must be empty when a test starts.
 */
#include "qor_core/missing_renderers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qor_testing/capture_log.hpp"

namespace qor_core::missing_renderers_test {
namespace {

using Kinds = std::vector<std::string>;

TEST(MissingRenderers, WarnsOncePerKind) {
  qor_testing::CaptureLog log;
  EXPECT_EQ(missing_renderer_kinds(), Kinds{});
  warn_missing_renderer("qor.unknown", "gtk");
  // This string has its own storage, so a match by address instead of by content would warn a
  // second time.
  warn_missing_renderer(std::string("qor.unknown"), "gtk");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "WARN  qor_spec::placeholder: no renderer for piece kind \"qor.unknown\" on gtk — "
                "is the piece's gtk feature enabled? (rendering a placeholder)"}));
  EXPECT_EQ(missing_renderer_kinds(), Kinds{"qor.unknown"});
}

TEST(MissingRenderers, ListsKindsInByteOrder) {
  qor_testing::CaptureLog log;
  // 'Q' (0x51) sorts before 'q' (0x71), and 'b' before 'p', which puts Qor.z first. The repeated
  // qor.piece.a adds neither a fourth entry nor a fourth warning.
  for (const char* kind : {"qor.piece.a", "qor.b", "Qor.z", "qor.piece.a"}) {
    warn_missing_renderer(kind, "gtk");
  }
  EXPECT_EQ(missing_renderer_kinds(), (Kinds{"Qor.z", "qor.b", "qor.piece.a"}));
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_spec::placeholder"), 3u);
}

TEST(MissingRenderers, RecordsKindsWhileWarningsAreOff) {
  // The Error threshold drops the warning, yet the kind must still be recorded.
  qor_testing::CaptureLog log(qor::Level::Error);
  warn_missing_renderer("qor.unknown", "gtk");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(missing_renderer_kinds(), Kinds{"qor.unknown"});
}

TEST(MissingRenderers, QuotesAKindThatWouldBreakTheLine) {
  qor_testing::CaptureLog log;
  warn_missing_renderer("bad\"kind\n", "gtk");
  ASSERT_EQ(log.records().size(), 1u);
  // The message carries the quote and the newline escaped, so the warning stays on one line, while
  // the list keeps the raw kind.
  EXPECT_NE(log.records()[0].message.find("kind \"bad\\\"kind\\n\" on gtk"), std::string::npos);
  EXPECT_EQ(missing_renderer_kinds(), Kinds{"bad\"kind\n"});
}

TEST(MissingRenderers, ThreadsMissingTheSameKindWarnOnce) {
  qor_testing::CaptureLog log;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      // 400 calls compete for a single warning, and the list is read while other threads may still
      // be reporting.
      for (int n = 0; n < 100; ++n) warn_missing_renderer("qor.shared", "gtk");
      (void)missing_renderer_kinds();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_spec::placeholder"), 1u);
  EXPECT_EQ(missing_renderer_kinds(), Kinds{"qor.shared"});
}

}  // namespace
}  // namespace qor_core::missing_renderers_test
