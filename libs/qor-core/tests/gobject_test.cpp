#include "qor_core/gobject.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "qor_testing/capture_log.hpp"

namespace qor_core {
namespace {

// Counts finalizations through a weak reference.
struct Watched {
  GObject* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  bool finalized = false;
  Watched() {
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalized);
  }
  unsigned refs() const { return object->ref_count; }
};

TEST(GRef, CountsReferencesThroughCopyMoveAndReset) {
  Watched w;
  {
    auto owner = GRef::adopt(w.object);  // takes over the creation reference
    EXPECT_EQ(w.refs(), 1u);
    GRef copy(owner);
    EXPECT_EQ(w.refs(), 2u);
    GRef moved(std::move(copy));
    EXPECT_EQ(w.refs(), 2u);
    EXPECT_FALSE(copy);
    GRef extra = GRef::retain(w.object);
    EXPECT_EQ(w.refs(), 3u);
    GRef& same = extra;
    extra = same;  // self-assignment keeps the reference
    EXPECT_EQ(w.refs(), 3u);
    extra = moved;  // same object: count unchanged
    EXPECT_EQ(w.refs(), 3u);
    moved.reset();
    EXPECT_EQ(w.refs(), 2u);
    GObject* raw = extra.release();
    EXPECT_EQ(w.refs(), 2u);
    g_object_unref(raw);
    EXPECT_EQ(w.refs(), 1u);
  }
  EXPECT_TRUE(w.finalized);
}

TEST(GRef, AssignmentReleasesTheOldObject) {
  Watched a;
  Watched b;
  auto ref = GRef::adopt(a.object);
  ref = GRef::adopt(b.object);
  EXPECT_TRUE(a.finalized);
  EXPECT_FALSE(b.finalized);
  ref = GRef();
  EXPECT_TRUE(b.finalized);
}

TEST(GRef, SinksAFloatingReference) {
  GInitiallyUnowned* object =
      static_cast<GInitiallyUnowned*>(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  GRef ref = GRef::retain(G_OBJECT(object));
  EXPECT_FALSE(g_object_is_floating(object));
  EXPECT_EQ(G_OBJECT(object)->ref_count, 1u);
}

TEST(GWeak, AnswersTheObjectOnlyWhileItLives) {
  Watched w;
  auto owner = GRef::adopt(w.object);
  GWeak weak(w.object);
  GWeak copy(weak);
  EXPECT_EQ(weak.lock().get(), w.object);
  EXPECT_EQ(w.refs(), 1u);  // the locked reference is gone again
  owner.reset();
  EXPECT_FALSE(weak.lock());
  EXPECT_FALSE(copy.lock());
}

guint ask_signal() {
  static const guint id = g_signal_new("qor-test-ask", G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr,
                                       nullptr, nullptr, G_TYPE_INT, 1, G_TYPE_INT);
  return id;
}

TEST(Connect, RunsTheHandlerAndReturnsItsResult) {
  ask_signal();
  Watched w;
  int seen = 0;
  connect(w.object, "qor-test-ask", -1, [&](GObject* self, int n) {
    EXPECT_EQ(self, w.object);
    seen = n;
    return n * 2;
  });
  int answer = 0;
  g_signal_emit_by_name(w.object, "qor-test-ask", 21, &answer);
  EXPECT_EQ(seen, 21);
  EXPECT_EQ(answer, 42);
  g_object_unref(w.object);
}

TEST(Connect, APanicReturnsTheFallbackAndIsLogged) {
  ask_signal();
  qor_testing::CaptureLog log;
  Watched w;
  connect(w.object, "qor-test-ask", -1,
          [](GObject*, int) -> int { throw std::runtime_error("x"); });
  int answer = 0;
  g_signal_emit_by_name(w.object, "qor-test-ask", 1, &answer);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: x"});
  g_object_unref(w.object);
}

TEST(Connect, FreesTheHandlerWithTheConnection) {
  Watched w;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  const gulong id = connect(w.object, "notify", [token](GObject*, GParamSpec*) { ++*token; });
  token.reset();
  EXPECT_FALSE(alive.expired());
  g_signal_handler_disconnect(w.object, id);
  EXPECT_TRUE(alive.expired());

  token = std::make_shared<int>(0);
  alive = token;
  connect(w.object, "notify", [token](GObject*, GParamSpec*) { ++*token; });
  token.reset();
  g_object_unref(w.object);
  EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace qor_core
