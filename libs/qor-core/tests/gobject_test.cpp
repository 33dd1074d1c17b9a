#include "qor_core/gobject.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

using qor_core::GRef;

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

}  // namespace
