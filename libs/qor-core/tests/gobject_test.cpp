/*
 * Checks the owning holders for GObject and GLib memory, and the connection that puts C++
 * callables behind GObject signals. Each ownership test hands an object or buffer to a holder and
 * observes the release from outside, through the reference count, a finalize watch, a counting
 * free function or the allocator's total. Inner blocks bound the lives of the holders, so an
 * expectation after a block sees what their destructors did. Watches are set up while the object
 * lives, because its pointer must not be used after the last release. The signal tests emit,
 * disconnect and destroy to cover a handler's whole life.
 */
#include "qor_core/gobject.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qor_testing/capture_log.hpp"
#include "qor_testing/finalize_watch.hpp"
#include "qor_testing/sanitizers.hpp"

// A GObject type of its own, so that typed references have a C type that is not GObject.
struct QorTestThing {
  // Has to be the first member, as GObject casts between a pointer to the instance and a
  // `GObject*`. The same holds for `parent_class` in the class structure.
  GObject parent;
};
struct QorTestThingClass {
  GObjectClass parent_class;
};
// Generates `qor_test_thing_get_type` and refers to the class and instance init functions by name,
// so both must exist under these names even though they do nothing.
G_DEFINE_TYPE(QorTestThing, qor_test_thing, G_TYPE_OBJECT)
static void qor_test_thing_class_init(QorTestThingClass*) {}
static void qor_test_thing_init(QorTestThing*) {}

namespace gobject_test {
namespace {

using qor_core::connect;
using qor_core::GOwned;
using qor_core::GRef;
using qor_core::GWeak;
using qor_core::out_param;
using qor_testing::FinalizeWatch;

// Reads the field directly, so the object must be alive. After a possible last release the tests
// ask the watch instead.
guint ref_count(gpointer object) { return G_OBJECT(object)->ref_count; }

// The caller owns the one reference. A direct `GObject` subclass does not start out floating, so
// `adopt` is the way to take it over.
QorTestThing* new_thing() {
  return static_cast<QorTestThing*>(g_object_new(qor_test_thing_get_type(), nullptr));
}

TEST(GRef, CopiesShareAndMovesHandOverOneReference) {
  QorTestThing* raw = new_thing();
  const FinalizeWatch watch(raw);
  {
    GRef<QorTestThing> first = GRef<QorTestThing>::adopt(raw);
    EXPECT_EQ(ref_count(raw), 1U);
    GRef<QorTestThing> copy = first;
    EXPECT_EQ(ref_count(raw), 2U);
    GRef<QorTestThing> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(ref_count(raw), 2U);
    moved = first;  // same object: count unchanged
    EXPECT_EQ(ref_count(raw), 2U);
    GRef<QorTestThing> retained = GRef<QorTestThing>::retain(raw);
    EXPECT_EQ(ref_count(raw), 3U);
    // Empties the holder without giving up its reference, so the count stays at 3 and the test
    // owes one release. `adopt` takes over that debt; `retain` would add a fourth reference and
    // leak one.
    QorTestThing* released = retained.release();
    EXPECT_FALSE(retained);
    EXPECT_EQ(ref_count(raw), 3U);
    const auto taken_back = GRef<QorTestThing>::adopt(released);
    EXPECT_EQ(ref_count(raw), 3U);
  }
  EXPECT_TRUE(watch.finalized()) << "the last reference went with the holders";
}

TEST(GRef, RetainSinksAFloatingReference) {
  // Such an object starts with one floating reference. Sinking turns it into an ordinary one, so
  // the count is 1; a plain extra reference would make it 2 and the object would outlive its
  // holder.
  auto* floating = static_cast<GInitiallyUnowned*>(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  ASSERT_TRUE(g_object_is_floating(floating));
  const FinalizeWatch watch(floating);
  {
    const auto held = GRef<GInitiallyUnowned>::retain(floating);
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(ref_count(floating), 1U);
  }
  EXPECT_TRUE(watch.finalized());
}

TEST(GRef, AssignmentReleasesTheOldObject) {
  QorTestThing* a = new_thing();
  QorTestThing* b = new_thing();
  const FinalizeWatch a_watch(a);
  const FinalizeWatch b_watch(b);
  auto ref = GRef<QorTestThing>::adopt(a);
  // The alias is used because compilers can warn about a plain `ref = ref`. With a single
  // reference, releasing the old object before securing the new one would destroy it here.
  GRef<QorTestThing>& same = ref;
  ref = same;  // self-assignment keeps the reference
  EXPECT_EQ(ref_count(a), 1u);
  // The temporary hands its reference over, which ends the last one on `a` and leaves `b` with one
  // owner.
  ref = GRef<QorTestThing>::adopt(b);
  EXPECT_TRUE(a_watch.finalized());
  EXPECT_FALSE(b_watch.finalized());
  ref = nullptr;
  EXPECT_TRUE(b_watch.finalized());
}

TEST(GRef, TypedReferencesWidenToGObjectAndCastBack) {
  QorTestThing* raw = new_thing();
  const FinalizeWatch watch(raw);
  {
    auto typed = GRef<QorTestThing>::adopt(raw);
    const GRef<GObject> copied = typed;  // a new reference
    EXPECT_EQ(copied.get(), G_OBJECT(raw));
    EXPECT_EQ(ref_count(raw), 2u);
    GRef<GObject> moved = std::move(typed);  // the same reference
    EXPECT_FALSE(typed);
    EXPECT_EQ(ref_count(raw), 2u);
    // A cast from an lvalue adds a reference, 2 to 3, while the cast from an rvalue below hands
    // over the one it had and leaves the count at 3. At the end `copied`, `back` and `handed` hold
    // one each.
    const GRef<QorTestThing> back = copied.cast<QorTestThing>();
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(ref_count(raw), 3u);
    const GRef<QorTestThing> handed = std::move(moved).cast<QorTestThing>();
    EXPECT_FALSE(moved);
    EXPECT_EQ(ref_count(raw), 3u);
    EXPECT_EQ(handed.object(), G_OBJECT(raw));
  }
  EXPECT_TRUE(watch.finalized());
}

// An early return from a scope that holds a reference does not leak it.
bool find_with_early_return(QorTestThing* raw, bool leave_early) {
  // Takes over the caller's reference on both paths, so the caller must not release `raw` or use
  // it after the call.
  const auto held = GRef<QorTestThing>::adopt(raw);
  if (leave_early) return false;
  return held.get() == raw;
}

TEST(GRef, AnEarlyReturnReleasesTheReference) {
  for (const bool early : {true, false}) {
    // Each round needs a new object, as the function uses up the one it is given.
    QorTestThing* raw = new_thing();
    const FinalizeWatch watch(raw);
    EXPECT_EQ(find_with_early_return(raw, early), !early);
    EXPECT_TRUE(watch.finalized()) << early;
  }
}

TEST(GWeak, AnswersTheObjectOnlyWhileItLives) {
  auto owner = GRef<QorTestThing>::adopt(new_thing());
  const GWeak<QorTestThing> weak(owner);
  const GWeak<QorTestThing> copy(weak);
  // `lock` returns a strong reference in a temporary that ends with this statement, which is why
  // the count below is back at 1.
  EXPECT_EQ(weak.lock(), owner);
  EXPECT_EQ(ref_count(owner.get()), 1u) << "the locked reference is gone again";
  const FinalizeWatch watch(owner.get());
  owner.reset();
  EXPECT_TRUE(watch.finalized()) << "a weak reference does not keep the object";
  EXPECT_FALSE(weak.lock());
  EXPECT_FALSE(copy.lock());
}

// Counts the releases of GBytes made with `counted_bytes`.
struct ByteReleases {
  int count = 0;
};

GBytes* counted_bytes(ByteReleases& releases) {
  // The data is static, so the free function has nothing to free and only counts. `releases` must
  // outlive the bytes. `sizeof` includes the closing zero, 8 bytes in all, which the variant test
  // needs to read the data as a string.
  static const char kData[] = "payload";
  return g_bytes_new_with_free_func(
      kData, sizeof kData, [](gpointer data) { ++static_cast<ByteReleases*>(data)->count; },
      &releases);
}

TEST(GOwned, BytesAreReleasedWithTheLastOwner) {
  ByteReleases releases;
  {
    GOwned<GBytes> bytes(counted_bytes(releases));
    GOwned<GBytes> moved = std::move(bytes);
    // The move must empty the source; otherwise both holders would release the same bytes and the
    // count would be 2.
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(g_bytes_get_size(moved.get()), sizeof "payload");
    EXPECT_EQ(releases.count, 0);
  }
  EXPECT_EQ(releases.count, 1);
  GBytes* handed = GOwned<GBytes>(counted_bytes(releases)).release();
  EXPECT_EQ(releases.count, 1) << "released to the caller, not freed";
  // Takes the pointer back so that the test does not leak it, and `reset` then makes the second
  // release.
  GOwned<GBytes> taken(handed);
  taken.reset();
  EXPECT_EQ(releases.count, 2);
}

TEST(GOwned, AVariantReleasesWhatItHolds) {
  ByteReleases releases;
  {
    GOwned<GBytes> bytes(counted_bytes(releases));
    // A new variant is floating. Sinking gives the holder a full reference of its own to release
    // at the end of the block.
    const GOwned<GVariant> value(
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE)));
    // Drops the test's own reference early, so that the variant alone keeps the bytes and its end
    // is what causes the single release.
    bytes.reset();
    EXPECT_EQ(releases.count, 0) << "the variant keeps its bytes";
    EXPECT_STREQ(g_variant_get_bytestring(value.get()), "payload");
  }
  EXPECT_EQ(releases.count, 1);
}

// An error domain whose private data counts the errors freed.
struct CountedErrorPrivate {
  int unused;
};
// Never reset, so a test reads it first and compares with that value.
int g_errors_cleared = 0;
void counted_error_private_init(CountedErrorPrivate*) {}
void counted_error_private_copy(const CountedErrorPrivate*, CountedErrorPrivate*) {}
void counted_error_private_clear(CountedErrorPrivate*) { ++g_errors_cleared; }
GQuark counted_error_quark();
// Finds `CountedErrorPrivate` and the init, copy and clear functions by their names and defines
// `counted_error_quark`, so the prefixes must match. The clear function runs when an error of this
// domain is freed, which makes each free countable.
G_DEFINE_EXTENDED_ERROR(CountedError, counted_error)

gboolean fail_with_error(bool fail, GError** error) {
  // Keeps to the GLib convention: either FALSE with an error set, or TRUE with `error` left
  // untouched.
  if (fail) g_set_error_literal(error, counted_error_quark(), 1, "refused");
  return fail ? FALSE : TRUE;
}

TEST(GOwned, AnErrorFilledThroughAnOutParameterIsFreedOnce) {
  const int before = g_errors_cleared;
  {
    GOwned<GError> error;
    EXPECT_TRUE(fail_with_error(false, out_param(error)));
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(fail_with_error(true, out_param(error)));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, "refused");
    // GLib wants the target to be NULL when an error is set, so `out_param` has to free the held
    // error before it gives out the address. That is the first count; the end of the block brings
    // the second.
    EXPECT_FALSE(fail_with_error(true, out_param(error)));  // the first error goes
    EXPECT_EQ(g_errors_cleared, before + 1);
  }
  EXPECT_EQ(g_errors_cleared, before + 2);
}

#ifdef QOR_SANITIZED
// The sanitizers replace the allocator, and their own keeps the count (a block in
// AddressSanitizer's quarantine counts as given back).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t allocated_bytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
// Bytes the allocator has handed out and not had back, in its arenas and in mappings of their own.
std::size_t allocated_bytes() {
  // Both fields are needed. glibc usually gives a block of several megabytes a mapping of its own,
  // counted in `hblkhd`, but it can raise that threshold after such a block is freed, and a later
  // one may then be counted in `uordblks`.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif
// 8 MiB, large enough that small allocations made in between do not blur the comparison. A total
// below `before + kBigText` therefore means that the block is gone.
constexpr std::size_t kBigText = 8u << 20;

TEST(GOwned, StringsAndStringArraysAreFreedOnScopeExit) {
  const std::size_t before = allocated_bytes();
  {
    const GOwned<gchar> text(g_strnfill(kBigText, 'x'));
    EXPECT_GE(allocated_bytes(), before + kBigText);
    EXPECT_EQ(text.get()[kBigText - 1], 'x');
  }
  EXPECT_LT(allocated_bytes(), before + kBigText) << "the string was freed";
  {
    // Two zeroed slots: one for the string and one that stays NULL, which marks the end of the
    // array for the code that frees it.
    gchar** texts = g_new0(gchar*, 2);
    texts[0] = g_strnfill(kBigText, 'y');
    const GOwned<gchar*> array(texts);
    EXPECT_GE(allocated_bytes(), before + kBigText);
  }
  EXPECT_LT(allocated_bytes(), before + kBigText) << "the array and its strings were freed";
  // Giving up ownership must leave the string readable; `taken` frees it when the test ends.
  gchar* handed = GOwned<gchar>(g_strdup("kept")).release();
  EXPECT_STREQ(handed, "kept");
  const GOwned<gchar> taken(handed);
}

TEST(GOwned, AnOutParameterFillsTheOwner) {
  GOwned<gchar> text;
  GOwned<GError> error;
  // Fills two holders in one call. A failure leaves the text NULL and sets the error, and the
  // `NOENT` check relies on the path not existing.
  EXPECT_FALSE(g_file_get_contents("/nonexistent/qor", out_param(text), nullptr, out_param(error)));
  EXPECT_EQ(text, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
}

guint ask_signal() {
  // The static keeps the registration to one per process, since a signal name can be registered
  // only once for a type. It sits on `G_TYPE_OBJECT` so that `QorTestThing` inherits it; it takes
  // one int and returns an int.
  static const guint id = g_signal_new("qor-test-ask", G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr,
                                       nullptr, nullptr, G_TYPE_INT, 1, G_TYPE_INT);
  return id;
}

TEST(Connect, RunsTheHandlerAndReturnsItsResult) {
  // Registers the signal, which must happen before connecting to it by name.
  ask_signal();
  const auto object = GRef<QorTestThing>::adopt(new_thing());
  int seen = 0;
  // The -1 is the fallback for a handler that throws, so it must not show up in this test.
  connect(object.get(), "qor-test-ask", -1, [&](GObject* self, int n) {
    EXPECT_EQ(self, object.object());
    seen = n;
    return n * 2;
  });
  int answer = 0;
  // For a signal with a return value, the address of the result follows the arguments: 21 goes in
  // and 42 comes back.
  g_signal_emit_by_name(object.get(), "qor-test-ask", 21, &answer);
  EXPECT_EQ(seen, 21);
  EXPECT_EQ(answer, 42);
}

TEST(Connect, APanicReturnsTheFallbackAndIsLogged) {
  ask_signal();
  qor_testing::CaptureLog log;
  const auto object = GRef<QorTestThing>::adopt(new_thing());
  // An exception must not unwind through GLib's C frames, so it has to be caught at the
  // connection. `answer` starts at 0, so -1 shows that the fallback really reached the emitter.
  connect(object.get(), "qor-test-ask", -1,
          [](GObject*, int) -> int { throw std::runtime_error("x"); });
  int answer = 0;
  g_signal_emit_by_name(object.get(), "qor-test-ask", 1, &answer);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: x"});
}

TEST(Connect, FreesTheHandlerWithTheConnection) {
  auto object = GRef<QorTestThing>::adopt(new_thing());
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  // The signal is not emitted here; the handler matters only for the token in its closure, through
  // which `alive` shows whether the closure still exists. It returns nothing, so no fallback is
  // passed.
  const gulong id = connect(object.get(), "notify", [token](GObject*, GParamSpec*) { ++*token; });
  // Leaves the closure as the only owner, so that `alive` expires exactly when the closure is
  // destroyed.
  token.reset();
  EXPECT_FALSE(alive.expired());
  g_signal_handler_disconnect(object.get(), id);
  EXPECT_TRUE(alive.expired());

  token = std::make_shared<int>(0);
  alive = token;
  connect(object.get(), "notify", [token](GObject*, GParamSpec*) { ++*token; });
  token.reset();
  // No disconnect this time: the end of the object drops its handlers and with them the closure.
  object.reset();
  EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace gobject_test
