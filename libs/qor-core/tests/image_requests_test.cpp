/*
 * Checks how answers to image work (decode, encode, canvas render, PDF export) reach the party
 * that asked. A request is registered under an id with either a callback or a shared cell, and the
 * answer carrying that id settles it. When the waiting party has gone, a native image goes back to
 * the backend at once, or its release is queued while the tree is busy or absent. The tests read
 * the backend's recorded calls and that queue. The last test asks for the supported image formats
 * before and after a tree is installed.
 */
#include "tree/image_requests.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_owner.hpp"
#include "tree/image_requests.hpp"
#include "tree/image_support.hpp"
#include "tree_test_support.hpp"

namespace image_requests_test {
namespace {

using qor_core::DecodeResult;
using qor_core::EncodeResult;
using qor_core::ImageInfo;
using qor_core::RenderResult;
using qor_core::Tree;
using qor_core::TreeEvent;
using Lines = std::vector<std::string>;

// The cell is shared, so the test keeps its own handle and can read what the answer stored after
// the request itself is settled. `abandoned` plays a waiter that went away before its answer came.
template <class Result>
qor_core::SharedImageRequestCell<Result> cell(bool abandoned) {
  auto made = std::make_shared<qor::BorrowCell<qor_core::ImageRequestCell<Result>>>();
  made->borrow_mut()->abandoned = abandoned;
  return made;
}

// A waker is a plain function pointer plus a task number, so it can capture nothing; the woken
// tasks are recorded at namespace scope instead, and SetUp() must clear them between tests.
std::vector<std::uint64_t> woken;
void wake(std::uint64_t task) { woken.push_back(task); }

const ImageInfo kImage{64, 32, 1.0, qor_core::ImageFormat::Png, true};

class ImageRequests : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    woken.clear();
  }
  Lines releases() const {
    Lines found;
    for (const std::string& call : calls()) {
      // With a start position of 0, rfind can match only at the front, so this is a prefix test.
      if (call.rfind("release-image", 0) == 0) found.push_back(call);
    }
    return found;
  }
};

TEST_F(ImageRequests, ACallbackRunsOnceAndASecondAnswerIsDropped) {
  std::vector<DecodeResult> results;
  qor_core::await_image_decode(7, 70, [&](DecodeResult result) { results.push_back(result); });
  qor_core::on_image_decoded({7, kImage});
  // Id 7 was settled by the first answer, so this one finds no request and must not reach the
  // callback.
  qor_core::on_image_decoded({7, std::uint8_t{3}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], DecodeResult(kImage));
  EXPECT_EQ(releases(), Lines{}) << "an answer nobody asked for holds no image of ours";
}

TEST_F(ImageRequests, AWaitingCellGetsItsResultAndItsWakerRuns) {
  auto encoded = cell<EncodeResult>(false);
  encoded->borrow_mut()->waker.emplace(9, &wake);
  qor_core::await_image_encode(1, encoded);
  auto rendered = cell<RenderResult>(false);
  // No waker is set on this cell: its result must be stored all the same.
  qor_core::await_canvas_render(2, 20, rendered);
  qor_core::on_image_encoded({qor_core::Bytes{1, 2}, 1});
  qor_core::on_canvas_rendered({2, std::string("no surface")});
  EXPECT_EQ(encoded->borrow()->result, EncodeResult(qor_core::Bytes{1, 2}));
  EXPECT_FALSE(encoded->borrow()->waker.has_value()) << "the waker is taken";
  EXPECT_EQ(woken, std::vector<std::uint64_t>{9});
  EXPECT_EQ(rendered->borrow()->result, RenderResult(std::string("no surface")));
}

TEST_F(ImageRequests, AbandonedRequests) {
  struct Case {
    const char* what;
    bool image;  // whether the answer holds an image
    Lines released;
  };
  const Case cases[] = {
      {"an image nobody takes is released at once while the tree is free",
       true,
       {"release-image 50"}},
      {"an error holds no image to release", false, {}},
  };
  for (const Case& c : cases) {
    // Without this, the release recorded in the first case would be counted in the second.
    clear_calls();
    auto decoded = cell<DecodeResult>(true);
    // Both cases use id 5, which works because an answer removes its request. The second number
    // names the image: 50 is what the release call must carry.
    qor_core::await_image_decode(5, 50, decoded);
    qor_core::on_image_decoded({5, c.image ? DecodeResult(kImage) : DecodeResult(std::uint8_t{1})});
    EXPECT_EQ(releases(), c.released) << c.what;
    EXPECT_FALSE(decoded->borrow()->result.has_value()) << c.what;
    EXPECT_TRUE(qor_core::queued_image_releases().empty()) << c.what;
  }
  // Bytes are no native image: they are stored even when nobody waits.
  auto exported = cell<qor_core::ExportResult>(true);
  qor_core::await_pdf_export(6, exported);
  qor_core::on_pdf_exported({qor_core::Bytes{37}, 6});
  EXPECT_EQ(exported->borrow()->result, qor_core::ExportResult(qor_core::Bytes{37}));
}

TEST_F(ImageRequests, AnImageAnsweredWhileTheTreeIsBusyIsReleasedFirstByTheFlush) {
  const qor_core::NodeId r = root();
  std::size_t calls_when_clicked = 0;
  tree([&](Tree& t) {
    qor_core::TreeHandlers(t).add_handler(
        r, qor::share_fn<void(const TreeEvent&)>(
               [&](const TreeEvent&) { calls_when_clicked = calls().size(); }));
  });
  qor_core::await_canvas_render(3, 30, cell<RenderResult>(true));
  // Counting starts from zero here, so the size seen by the click handler tells how many backend
  // calls came before it.
  clear_calls();
  // The tree stays borrowed for the whole lambda, so the click and the release can only be queued;
  // both are carried out once the borrow ends.
  tree([&](Tree&) {
    qor_core::dispatch_event(r.bits(), TreeEvent::Clicked{});
    qor_core::on_canvas_rendered({3, kImage});
    EXPECT_EQ(qor_core::queued_image_releases(), std::vector<std::uint64_t>{30});
    EXPECT_TRUE(qor_core::tree_state().dirty);
  });
  EXPECT_EQ(releases(), Lines{"release-image 30"});
  EXPECT_EQ(calls_when_clicked, 1u) << "released before the queued click was delivered";
  EXPECT_TRUE(qor_core::queued_image_releases().empty());
}

// A release must not be lost because no tree is there to take it: it waits for the next tree.
TEST_F(ImageRequests, ReleasesWaitForATree) {
  // With no tree, 80 is queued by an abandoned answer and 81 directly. Neither applying the
  // releases nor flushing may empty the queue, and the order must hold.
  qor_core::install_tree(nullptr);
  qor_core::await_image_decode(8, 80, cell<DecodeResult>(true));
  qor_core::on_image_decoded({8, kImage});
  qor_core::queue_image_release(81);
  qor_core::apply_image_releases();
  qor_core::flush_tree_work();
  EXPECT_EQ(qor_core::queued_image_releases(), (std::vector<std::uint64_t>{80, 81}));

  auto backend = std::make_unique<qor_testing::RecordingBackend>();
  // The log has to be fetched before the backend is moved into the tree.
  auto next_calls = backend->log();
  qor_core::install_tree(std::make_unique<Tree>(
      std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), 10, 10));
  qor_core::with_tree([](Tree&) { qor_core::mark_tree_dirty(); });
  // Only the last two calls are compared, so anything logged earlier does not matter.
  EXPECT_EQ(std::vector<std::string>(next_calls->end() - 2, next_calls->end()),
            (Lines{"release-image 80", "release-image 81"}));
  EXPECT_TRUE(qor_core::queued_image_releases().empty());
}

TEST_F(ImageRequests, ARequestIdIsPendingOnlyOnce) {
  qor_core::await_image_encode(4, [](EncodeResult) {});
  EXPECT_THROW(qor_core::await_image_encode(4, [](EncodeResult) {}), qor::Panic);
  qor_core::await_image_decode(4, 40, [](DecodeResult) {});  // another kind, another map
}

// A plain TEST, since the fixture would bring a tree along. The first "no" must not be remembered,
// or the second question would get it again.
TEST(ImageFormatSupport, BeforeATreeIsInstalledItAnswersNoAndAsksAgain) {
  EXPECT_EQ(qor_core::image_format_support(), (qor_core::ImageFormatSupport{false, false, false}));
  auto backend = std::make_unique<qor_testing::RecordingBackend>();
  backend->script()->capabilities = {
      {qor_core::Cap::CanvasBitmap, qor_core::SupportLevel::Supported},
      {qor_core::Cap::CanvasPdf, qor_core::SupportLevel::Supported}};
  qor_core::install_tree(std::make_unique<Tree>(
      std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), 10, 10));
  EXPECT_EQ(qor_core::image_format_support(), (qor_core::ImageFormatSupport{true, true, true}));
  // No fixture cleans up here, so the tree and the thread's state are cleared by hand for the
  // tests that follow.
  qor_core::install_tree(nullptr);
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace image_requests_test
