// URLs and documents from outside: routing, queues, handlers, command-line selection and the
// conformance capture of opened URLs.
#include "qor_core/url_queue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qor_core/conformance.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/documents.hpp"
#include "qor_testing/headless_app.hpp"

namespace url_queue_test {
namespace {

using Strings = std::vector<std::string>;

class UrlsAndDocuments : public qor_testing::HeadlessApp {
 protected:
  Strings handled_urls;
  // Installs a handler that logs each URL before it answers with take, so refused URLs are logged
  // too. The handler captures this and must not be called once the fixture is gone.
  void take_urls(bool take) {
    qor_core::add_url_handler(
        qor::share_fn<bool(std::string_view)>([this, take](std::string_view url) {
          handled_urls.emplace_back(url);
          return take;
        }));
  }
};

TEST_F(UrlsAndDocuments, OnlyRealSchemesMoveToTheUrlQueue) {
  take_urls(true);
  // Documents are returned and URLs are queued. File URLs count as documents, the single letter in
  // "c:" is no scheme, and neither is "sp ace" with its space, while +, . and - are allowed. The
  // empty string ends up in neither list.
  EXPECT_EQ(qor_core::route_documents(
                {"file:/a", "x-y://b", "/p", "", "c:\\foo", "mailto:me", "a+b.c-d:x", "sp ace:x"}),
            (Strings{"file:/a", "/p", "c:\\foo", "sp ace:x"}));
  loop.run_until_idle();
  EXPECT_EQ(handled_urls, (Strings{"x-y://b", "mailto:me", "a+b.c-d:x"}));
}

TEST_F(UrlsAndDocuments, AUrlNoHandlerTakesBecomesADeepLink) {
  take_urls(false);
  // An empty URL is dropped before any handler sees it.
  qor_core::queue_open_url("");
  qor_core::queue_open_url("qornotes://items");
  qor_core::drain_url_queue();
  EXPECT_EQ(handled_urls, Strings{"qornotes://items"});
  // The scheme and "://" are cut off; text without a scheme, as below, is kept whole.
  EXPECT_EQ(qor_core::take_pending_deep_link(), "items");
  qor_core::queue_open_url("no-scheme-here");
  qor_core::drain_url_queue();
  EXPECT_EQ(qor_core::take_pending_deep_link(), "no-scheme-here");
}

TEST_F(UrlsAndDocuments, BatchesWaitForAHandlerAndArriveWhole) {
  qor_core::queue_open_documents({"/a", "/b"});
  // Once its URL is routed away this batch has no documents left, and no empty batch is delivered
  // for it.
  qor_core::queue_open_documents({"https://only.url"});
  qor_core::queue_open_documents({"/c"});
  loop.run_until_idle();
  std::vector<Strings> delivered;
  qor_core::set_document_handler(
      qor::share_fn<void(Strings)>([&](Strings batch) { delivered.push_back(std::move(batch)); }));
  qor_core::open_queued_documents();
  EXPECT_EQ(delivered, (std::vector<Strings>{{"/a", "/b"}, {"/c"}}));
}

TEST(DocumentArgs, SelectsOptionsUrlsAndExistingFiles) {
  const std::set<std::string> files = {"/exists"};
  auto is_file = [&](const std::string& path) { return files.count(path) > 0; };
  // Arguments, then the expected selection. The program name is skipped even if it is an existing
  // file. A bare argument must be a file or a URL, a value after an open option is taken
  // unchecked, and --qor-open-files takes everything that follows it.
  const std::vector<std::pair<Strings, Strings>> cases = {
      {{"prog", "/exists", "/missing", "/dir", "-v", "https://x"}, {"/exists", "https://x"}},
      {{"prog", "--qor-open-file"}, {}},
      {{"prog", "--qor-open-file", "-dash", "--qor-open-url", "plain"}, {"-dash", "plain"}},
      {{"prog", "--qor-open-files", "-a", "/missing", "--qor-open-file"},
       {"-a", "/missing", "--qor-open-file"}},
      {{"/exists"}, {}},
  };
  for (const auto& [args, documents] : cases) {
    EXPECT_EQ(qor_core::select_document_args(args, is_file), documents);
  }
}

TEST(DocumentArgs, OnlyTheFirstCollectionCollects) {
  // This first result is ignored, as it depends on the command line and on earlier tests.
  qor_core::collect_document_args();
  EXPECT_TRUE(qor_core::collect_document_args().empty());
}

TEST_F(UrlsAndDocuments, CapturedUrlsAreRecordedInsteadOfOpened) {
  qor_core::set_conformance_capture(true);
  EXPECT_TRUE(qor_core::open_uri("https://example.org/a").ok());
  EXPECT_EQ(qor_core::captured_urls(), Strings{"https://example.org/a"});
  EXPECT_TRUE(calls().empty());
  qor_core::set_conformance_capture(false);
  EXPECT_TRUE(qor_core::open_uri("https://example.org/b").ok());
  // With capture off, the first URL is no longer reported either.
  EXPECT_TRUE(qor_core::captured_urls().empty());
  EXPECT_EQ(calls(), Strings{"open-uri \"https://example.org/b\""});
}

}  // namespace
}  // namespace url_queue_test
