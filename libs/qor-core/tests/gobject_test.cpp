#include "qor_core/gobject.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qor_testing/capture_log.hpp"

namespace {

using qor_core::connect;
using qor_core::GRef;
using qor_core::GWeak;

guint ref_count(GObject* object) { return G_OBJECT(object)->ref_count; }

TEST(GRef, CopiesShareAndMovesHandOverOneReference) {
  GObject* raw = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* watched = raw;
  g_object_add_weak_pointer(raw, reinterpret_cast<gpointer*>(&watched));
  {
    GRef first = GRef::adopt(raw);
    EXPECT_EQ(ref_count(raw), 1U);
    GRef copy = first;
    EXPECT_EQ(ref_count(raw), 2U);
    GRef moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(ref_count(raw), 2U);
    moved = first;  // same object: count unchanged
    EXPECT_EQ(ref_count(raw), 2U);
    GRef retained = GRef::retain(raw);
    EXPECT_EQ(ref_count(raw), 3U);
    GObject* released = retained.release();
    EXPECT_EQ(ref_count(raw), 3U);
    g_object_unref(released);
  }
  EXPECT_EQ(watched, nullptr);  // the last reference went with the holders
}

TEST(GRef, RetainSinksAFloatingReference) {
  GObject* floating = static_cast<GObject*>(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  ASSERT_TRUE(g_object_is_floating(floating));
  GRef held = GRef::retain(floating);
  EXPECT_FALSE(g_object_is_floating(floating));
  EXPECT_EQ(ref_count(floating), 1U);
}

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

TEST(GRef, AssignmentReleasesTheOldObject) {
  Watched a;
  Watched b;
  auto ref = GRef::adopt(a.object);
  GRef& same = ref;
  ref = same;  // self-assignment keeps the reference
  EXPECT_EQ(a.refs(), 1u);
  ref = GRef::adopt(b.object);
  EXPECT_TRUE(a.finalized);
  EXPECT_FALSE(b.finalized);
  ref = GRef();
  EXPECT_TRUE(b.finalized);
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
