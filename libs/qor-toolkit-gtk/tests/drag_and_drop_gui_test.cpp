// Drag sources and drop targets on real widgets. A GDK drop cannot be made outside GDK, so the
// drop read is driven through its reading side with streams that end, fail, stall or run long.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backend/gtk_owned.hpp"
#include "qor/panic.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/drag_and_drop.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "transfer/drag_source.hpp"
#include "transfer/drop_receive.hpp"
#include "transfer/drop_target.hpp"

namespace qor_toolkit_gtk::drag_and_drop_gui_test {
namespace {

using qor_core::GOwned;
using qor_core::GRef;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TransferRepresentation representation(std::string mime_type, std::string_view data) {
  return {std::move(mime_type), std::make_shared<const Bytes>(bytes_of(data))};
}

// Items compared by their MIME types and bytes.
using Flat = std::vector<std::vector<std::pair<std::string, Bytes>>>;
// Two items built apart hold their bytes in different shared buffers, and comparing the pointers
// would call them unequal. Copying the bytes out makes the comparison one of content, with items
// and representations kept in order.
Flat flatten(const std::vector<TransferItem>& items) {
  Flat flat;
  for (const TransferItem& item : items) {
    flat.emplace_back();
    for (const TransferRepresentation& r : item) {
      // A representation with a null data pointer flattens to empty bytes, so a comparison through
      // Flat does not tell the two apart.
      flat.back().emplace_back(r.mime_type, r.data ? *r.data : Bytes());
    }
  }
  return flat;
}

// The stream takes its own reference on the bytes, so the caller may release its GBytes as soon as
// this returns; the overload below relies on that.
GRef<GInputStream> memory_stream(GBytes* bytes) {
  return GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
}

GRef<GInputStream> memory_stream(const Bytes& data) {
  // g_bytes_new copies the data, so the stream stays readable after the vector it was made from is
  // gone.
  GOwned<GBytes> bytes(g_bytes_new(data.data(), data.size()));
  return memory_stream(bytes.get());
}

// ---- Drag sources ----------------------------------------------------------------------------

// The bytes a content provider writes for a MIME type.
Bytes written(GdkContentProvider* provider, const char* mime_type) {
  // The provider writes asynchronously, so the stream collects the bytes while the main loop is
  // pumped until the finish callback sets the flag. A write error fails the test inside that
  // callback.
  auto out = GRef<GOutputStream>::adopt(g_memory_output_stream_new_resizable());
  bool done = false;
  gdk_content_provider_write_mime_type_async(
      provider, mime_type, out.get(), G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        EXPECT_TRUE(gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source),
                                                                result, &error));
        // Finish sets the error only on failure; taking ownership here frees it then and holds
        // null otherwise.
        const GOwned<GError> owned(error);
        *static_cast<bool*>(data) = true;
      },
      &done);
  EXPECT_TRUE(qor_testing::pump_until([&] { return done; }));
  EXPECT_TRUE(g_output_stream_close(out.get(), nullptr, nullptr));
  GMemoryOutputStream* memory = G_MEMORY_OUTPUT_STREAM(out.get());
  const auto* data = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
  // The data size counts the bytes written, while the buffer itself may have grown larger. The
  // buffer belongs to the stream, which goes away on return, so the bytes are copied out.
  return Bytes(data, data + g_memory_output_stream_get_data_size(memory));
}

std::vector<std::string> offered_types(GdkContentProvider* provider) {
  const GOwned<GdkContentFormats> formats(gdk_content_provider_ref_formats(provider));
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats.get(), &count);
  // The type names belong to the formats object released at the end of this function, hence the
  // copies. Their order is kept, because the tests check it.
  return std::vector<std::string>(types, types + count);
}

// The result is borrowed: the widget owns its controllers, so the pointer holds after the list of
// references is gone, but only while the widget lives. Null when the widget has no drag source.
GtkDragSource* drag_source_of(GtkWidget* widget) {
  for (const auto& controller : qor_testing::widget_controllers(widget)) {
    if (GTK_IS_DRAG_SOURCE(controller.get())) return GTK_DRAG_SOURCE(controller.get());
  }
  return nullptr;
}

// Emitting the signal by hand stands in for a pointer drag starting at x, y. The handler hands
// over a full reference, which is adopted here; a handler that offers nothing leaves it null, and
// that is how the tests recognise a refused drag.
GRef<GdkContentProvider> prepare(GtkDragSource* source, double x, double y) {
  GdkContentProvider* provided = nullptr;
  g_signal_emit_by_name(source, "prepare", x, y, &provided);
  return GRef<GdkContentProvider>::adopt(provided);
}

// Both items have a text/plain form, which shows who gets what: a reader of plain text receives
// only "hello" from the first item, while "world" travels in the encoded payload alone. The
// payload type must come first in the offer.
TEST(DragSource, OffersThePayloadThenTheFirstItemsRepresentations) {
  const auto widget = GRef<GtkWidget>::retain(gtk_label_new("drag me"));
  const std::vector<TransferItem> items = {
      {representation("text/plain", "hello"), representation("application/x-note", "n1")},
      {representation("text/plain", "world")},
  };
  // Shared with the provider function, so the positions it records can be read here although the
  // function itself was handed to the backend.
  auto positions = std::make_shared<std::vector<std::pair<double, double>>>();
  GtkBackend backend;
  backend.install_drag_source(
      G_OBJECT(widget.get()),
      qor::share_fn<std::optional<std::vector<TransferItem>>(double, double)>(
          [items, positions](double x, double y) {
            positions->emplace_back(x, y);
            return std::optional(items);
          }));
  GtkDragSource* source = drag_source_of(widget.get());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(gtk_drag_source_get_actions(source), GDK_ACTION_COPY);

  const GRef<GdkContentProvider> content = prepare(source, 3.5, 4.5);
  ASSERT_TRUE(content);
  EXPECT_EQ(*positions, (std::vector<std::pair<double, double>>{{3.5, 4.5}}));
  EXPECT_EQ(offered_types(content.get()),
            (std::vector<std::string>{"application/vnd.qor.transfer", "text/plain",
                                      "application/x-note"}));
  const Bytes payload = written(content.get(), "application/vnd.qor.transfer");
  const auto decoded = decode_transfer_payload(payload);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(flatten(*decoded), flatten(items));
  EXPECT_EQ(written(content.get(), "text/plain"), bytes_of("hello"));
  EXPECT_EQ(written(content.get(), "application/x-note"), bytes_of("n1"));
}

TEST(DragSource, NothingOrItemsThatCannotBeEncodedStartNoDrag) {
  struct Case {
    const char* what;
    std::optional<std::vector<TransferItem>> items;
  };
  // Each of these items is acceptable by itself, having a single plain text form, so it is their
  // number that must be refused.
  std::vector<TransferItem> too_many(257, TransferItem{representation("text/plain", "x")});
  // The first two cases give no item at all; the others give items that the payload encoding has
  // to reject. Either way the prepare handler must return no content.
  const Case cases[] = {
      {"no items from the provider", std::nullopt},
      {"an empty list", std::vector<TransferItem>{}},
      {"an item without representations", std::vector<TransferItem>{TransferItem{}}},
      {"a type twice in one item", std::vector<TransferItem>{{representation("text/plain", "a"),
                                                              representation("text/plain", "b")}}},
      {"the transfer type itself",
       std::vector<TransferItem>{{representation("application/vnd.qor.transfer", "a")}}},
      {"a type with parameters",
       std::vector<TransferItem>{{representation("text/plain; charset=utf-8", "a")}}},
      {"257 items", too_many},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh label: drag_source_of returns the first drag source it meets, so on
    // a shared widget it could pick the one from another case.
    const auto widget = GRef<GtkWidget>::retain(gtk_label_new("x"));
    install_drag_source_controller(
        widget.get(), qor::share_fn<std::optional<std::vector<TransferItem>>(double, double)>(
                          [items = c.items](double, double) { return items; }));
    EXPECT_FALSE(prepare(drag_source_of(widget.get()), 1, 1)) << c.what;
  }
}

// Fractions are cut towards zero, so -3.9 gives -3 where rounding down would give -4. Values
// beyond the int range stop at its ends and NaN becomes 0, since converting such doubles to int
// directly is undefined.
TEST(DragSource, HotSpotsAreWholePixelsHeldTo32Bits) {
  EXPECT_EQ(hot_spot_pixel(3.9), 3);
  EXPECT_EQ(hot_spot_pixel(-3.9), -3);
  EXPECT_EQ(hot_spot_pixel(1e12), 2147483647);
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would not be an int literal.
  EXPECT_EQ(hot_spot_pixel(-1e12), -2147483647 - 1);
  EXPECT_EQ(hot_spot_pixel(std::numeric_limits<double>::quiet_NaN()), 0);
}

// ---- Drop targets ----------------------------------------------------------------------------

DropTargetSpec answering(DropAction answer, std::vector<std::string> types = {"text/plain"}) {
  // The drop handler says Copy whatever `answer` is. When delivery still ends in None, the refusal
  // therefore came from the accept function or the offer, not from the handler.
  return DropTargetSpec{
      std::move(types),
      qor::share_fn<DropAction(const DropOffer&)>([answer](const DropOffer&) { return answer; }),
      qor::share_fn<DropAction(const DropEvent&)>(
          [](const DropEvent&) { return DropAction::Copy; })};
}

// The transfer type comes last here, after the target's own types in their given order, whereas a
// drag source offers it first.
TEST(DropTarget, ListensForItsTypesThenTheTransferTypeAndOffersCopyOnly) {
  const auto widget = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkBackend backend;
  backend.install_drop_target(G_OBJECT(widget.get()),
                              answering(DropAction::Copy, {"text/uri-list", "text/plain"}));
  const auto controllers = qor_testing::widget_controllers(widget.get());
  // A plain box brings no controllers of its own, so the one found must be the installed drop
  // target.
  ASSERT_EQ(controllers.size(), 1u);
  ASSERT_TRUE(GTK_IS_DROP_TARGET_ASYNC(controllers[0].get()));
  GtkDropTargetAsync* target = GTK_DROP_TARGET_ASYNC(controllers[0].get());
  EXPECT_EQ(gtk_drop_target_async_get_actions(target), GDK_ACTION_COPY);
  gsize count = 0;
  const char* const* types =
      gdk_content_formats_get_mime_types(gtk_drop_target_async_get_formats(target), &count);
  EXPECT_EQ(
      std::vector<std::string>(types, types + count),
      (std::vector<std::string>{"text/uri-list", "text/plain", "application/vnd.qor.transfer"}));
}

TEST(DropTarget, OnlyAnOfferedActionIsTaken) {
  // The two offers differ only in their allowed actions: the second allows none, so even an answer
  // of Copy has nothing to match.
  const DropOffer copyable{{"text/plain"}, {DropAction::Copy}, 1, 2, false};
  const DropOffer uncopyable{{"text/plain"}, {}, 1, 2, false};
  struct Case {
    DropAction answer;
    const DropOffer* offer;
    DropAction negotiated;
  };
  // An answer counts only if the offer lists it. Move is a real action but is not among those
  // offered, so it becomes None, as does a value of 9.
  const Case cases[] = {
      {DropAction::Copy, &copyable, DropAction::Copy},
      {DropAction::Move, &copyable, DropAction::None},
      {DropAction::None, &copyable, DropAction::None},
      {DropAction::Copy, &uncopyable, DropAction::None},
      {static_cast<DropAction>(9), &copyable, DropAction::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(negotiate_drop_action(answering(c.answer), *c.offer), c.negotiated);
    // Delivery has to negotiate for itself and agree with the line above: for the Move case the
    // handler would say Copy, yet the result must be None.
    EXPECT_EQ(deliver_drop(answering(c.answer), *c.offer, {}), c.negotiated);
  }
  // A description without an accept function takes nothing, and below, one without a drop handler
  // ends in None even though its accept function says Copy.
  EXPECT_EQ(negotiate_drop_action(DropTargetSpec{}, copyable), DropAction::None);
  DropTargetSpec without_handler = answering(DropAction::Copy);
  without_handler.on_drop = nullptr;
  EXPECT_EQ(deliver_drop(without_handler, copyable, {}), DropAction::None);
  EXPECT_EQ(gdk_drag_action(DropAction::Copy), GDK_ACTION_COPY);
  EXPECT_EQ(gdk_drag_action(DropAction::Move), GDK_ACTION_MOVE);
  EXPECT_EQ(gdk_drag_action(static_cast<DropAction>(3)), GdkDragAction{});
}

// ---- Reading a drop --------------------------------------------------------------------------

// What one drop read saw: the types asked for, the finishes, the delivered events.
struct DropRun {
  std::vector<std::string> asked;
  // A list rather than a single value, so that finishing the same drop twice shows as a second
  // entry and fails the comparison with a one-element vector.
  std::vector<DropAction> finished;
  std::vector<DropEvent> delivered;
};

// Answers the read on the next main-loop turn with a given stream and type (none: a failed read).
class FakeDropSource final : public DropReadSource {
 public:
  // The run is shared because the receiver takes ownership of this source and may destroy it
  // before the test looks at what was recorded.
  FakeDropSource(std::shared_ptr<DropRun> run, GRef<GInputStream> stream, std::string mime_type)
      : run_(std::move(run)), stream_(std::move(stream)), mime_type_(std::move(mime_type)) {}

  // The cancellable is ignored on purpose of the interface's contract being tested from outside:
  // the answer still arrives after a cancel, and the receiver has to cope with it. The stream is
  // moved into the answer, so one source serves one read.
  void read(const std::vector<std::string>& mime_types, GCancellable*, ReadDone done) override {
    run_->asked = mime_types;
    struct Answer {
      ReadDone done;
      GRef<GInputStream> stream;
      std::string mime_type;
    };
    // Answering from an idle callback means `done` runs after read has returned, as with a real
    // asynchronous read. The destroy notify frees the answer when its source is removed.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto* answer = static_cast<Answer*>(data);
          answer->done(std::move(answer->stream), answer->mime_type);
          return G_SOURCE_REMOVE;
        },
        new Answer{std::move(done), std::move(stream_), mime_type_},
        +[](gpointer data) { delete static_cast<Answer*>(data); });
  }
  void finish(DropAction action) override { run_->finished.push_back(action); }

 private:
  std::shared_ptr<DropRun> run_;
  GRef<GInputStream> stream_;
  std::string mime_type_;
};

// The defaults describe a plain text drop that is accepted and handled, so a test names only what
// differs. Without a stream the read counts as failed.
struct DropSetup {
  GRef<GInputStream> stream;
  std::string mime_type = "text/plain";
  DropAction accept = DropAction::Copy;
  DropReadLimits limits;
  bool on_drop_panics = false;
  GRef<GtkWidget> target;  // the widget dropped on, released once the read has started
};

// Reads one drop to its finish, and a little beyond to see any second finish.
std::shared_ptr<DropRun> read_drop(DropSetup setup,
                                   std::weak_ptr<int>* description_alive = nullptr) {
  auto run = std::make_shared<DropRun>();
  // Captured by the accept function, so it lives as long as any copy of that function does. A
  // caller holding the weak pointer can thus tell when the receiver has let go of the description;
  // the local reference ends with this function.
  auto sentinel = std::make_shared<int>(0);
  if (description_alive != nullptr) *description_alive = sentinel;
  DropTargetSpec description{
      {"text/plain"},
      qor::share_fn<DropAction(const DropOffer&)>(
          [answer = setup.accept, sentinel](const DropOffer&) { return answer; }),
      qor::share_fn<DropAction(const DropEvent&)>(
          [run, panics = setup.on_drop_panics](const DropEvent& event) {
            // The event is only passed by reference, so its fields are copied for checks after the
            // handler has returned. Recording comes before the panic, so a handler that breaks
            // still counts as having been called.
            run->delivered.push_back(
                DropEvent{event.items, event.x, event.y, event.is_local, event.action});
            if (panics) qor::panic("the drop handler broke");
            return DropAction::Copy;
          })};
  const DropOffer offer{{"text/plain"}, {DropAction::Copy}, 12.5, 7, true};
  receive_drop(std::make_unique<FakeDropSource>(run, std::move(setup.stream), setup.mime_type),
               std::move(description), offer, setup.target.get(), setup.limits);
  setup.target.reset();
  // Twenty seconds is below the default time-out of thirty, so a read that ended only by the
  // default time-out would fail this wait.
  EXPECT_TRUE(qor_testing::pump_until([&] { return !run->finished.empty(); }, 20s));
  qor_testing::pump_until([] { return false; }, 50ms);
  return run;
}

TEST(DropRead, TheDefaultLimitsAreThirtySecondsAndChunksOf64KiB) {
  EXPECT_EQ(kDropReadTimeout, std::chrono::seconds(30));
  EXPECT_EQ(kDropReadChunk, 65536u);
  EXPECT_EQ(kMaxTransferPayload, 67108864u);
  EXPECT_EQ(DropReadLimits{}.timeout, kDropReadTimeout);
  EXPECT_EQ(DropReadLimits{}.max_bytes, kMaxTransferPayload);
}

TEST(DropRead, AnotherProgramsTextArrivesAsOneItemHoldingAllItsBytes) {
  // 200000 bytes are three chunks of 65536 and 3392 more, so the text cannot arrive in one chunk.
  // A chunk starts 16 letters further in the alphabet than the one before (65536 mod 26), so a
  // lost or swapped chunk changes the bytes.
  Bytes text(200000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
  const auto run = read_drop({memory_stream(text)});
  // The read asks for the transfer type ahead of the target's own, the reverse of the order in
  // which the target lists them.
  EXPECT_EQ(run->asked, (std::vector<std::string>{"application/vnd.qor.transfer", "text/plain"}));
  EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::Copy});
  ASSERT_EQ(run->delivered.size(), 1u);
  const DropEvent& event = run->delivered[0];
  EXPECT_EQ(flatten(event.items), (Flat{{{"text/plain", text}}}));
  EXPECT_EQ(event.x, 12.5);
  EXPECT_EQ(event.y, 7);
  EXPECT_TRUE(event.is_local);
  EXPECT_EQ(event.action, DropAction::Copy);
}

TEST(DropRead, OurOwnPayloadArrivesWithEveryItemAndRepresentation) {
  // The target names only text/plain, yet the SVG form must arrive too: a decoded payload is
  // delivered whole, not filtered by the target's types.
  const std::vector<TransferItem> items = {
      {representation("text/plain", "one"), representation("image/svg+xml", "<svg/>")},
      {representation("text/plain", "two")},
  };
  const auto payload = encode_transfer_payload(items);
  ASSERT_TRUE(payload);
  const auto run = read_drop({memory_stream(*payload), "application/vnd.qor.transfer"});
  EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::Copy});
  ASSERT_EQ(run->delivered.size(), 1u);
  EXPECT_EQ(flatten(run->delivered[0].items), flatten(items));
}

TEST(DropRead, ADropOfExactlyTheLimitIsDeliveredAndOneByteMoreIsNot) {
  // Limits smaller than the default keep the reads short in every build; one ends where a chunk
  // ends, one within a chunk.
  for (const std::size_t limit : {3 * kDropReadChunk, 3 * kDropReadChunk + 7}) {
    SCOPED_TRACE(limit);
    const DropReadLimits limits{kDropReadTimeout, limit};
    // One buffer serves both reads: the slice below leaves off its last byte without copying. The
    // limits are 196608 and 196615 bytes, so the buffer holds 196609 and 196616.
    const GOwned<GBytes> big(g_bytes_new_take(g_malloc0(limit + 1), limit + 1));
    {
      const GOwned<GBytes> exact(g_bytes_new_from_bytes(big.get(), 0, limit));
      const auto run = read_drop({.stream = memory_stream(exact.get()), .limits = limits});
      EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::Copy});
      ASSERT_EQ(run->delivered.size(), 1u);
      EXPECT_EQ(run->delivered[0].items.at(0).at(0).data->size(), limit);
    }
    // The drop that is too long must be refused whole; delivering its first `limit` bytes would
    // pass for a complete drop.
    const auto run = read_drop({.stream = memory_stream(big.get()), .limits = limits});
    EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::None});
    EXPECT_TRUE(run->delivered.empty());
  }
}

// The read end of a socket pair whose other end stays open and silent.
struct SilentStream {
  // Open but never written to, this end keeps a read on the other one waiting. Closing it would
  // end the stream instead, and the read would finish normally.
  int peer = -1;
  GRef<GSocketConnection> connection;
  GRef<GInputStream> stream;

  SilentStream() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    peer = fds[1];
    // The GSocket takes over the first descriptor and closes it, which leaves only the peer for
    // the destructor to close.
    const auto socket = GRef<GSocket>::adopt(g_socket_new_from_fd(fds[0], nullptr));
    connection =
        GRef<GSocketConnection>::adopt(g_socket_connection_factory_create_connection(socket.get()));
    // The input stream belongs to the connection, which closes it when disposed. The connection is
    // therefore kept as a member for as long as the stream is in use.
    stream =
        GRef<GInputStream>::retain(g_io_stream_get_input_stream(G_IO_STREAM(connection.get())));
  }
  ~SilentStream() { close(peer); }
};

TEST(DropRead, EveryFailureFinishesTheDropOnceWithNoActionAndDeliversNothing) {
  // The magic and version, then bytes that are no item count and items.
  const std::string raw("QORDND\0\1 not a payload", 22);
  const Bytes garbage(raw.begin(), raw.end());
  // Unlike the case with no stream, this one is handed over successfully and fails only when bytes
  // are read from it.
  const auto closed = memory_stream(bytes_of("closed before reading"));
  ASSERT_TRUE(g_input_stream_close(closed.get(), nullptr, nullptr));
  SilentStream silent;
  struct Case {
    const char* what;
    DropSetup setup;
  };
  // Each case breaks a different stage: getting the stream, reading it, decoding it, asking the
  // accept function again at delivery, and waiting for its end. The last sets a time-out of 100 ms
  // and keeps the default size limit.
  const Case cases[] = {
      {"the read fails", {GRef<GInputStream>(), ""}},
      {"the stream fails", {closed}},
      {"our payload does not decode", {memory_stream(garbage), "application/vnd.qor.transfer"}},
      {"accept answers move at delivery",
       {memory_stream(bytes_of("hi")), "text/plain", DropAction::Move}},
      {"the stream stalls past the time-out",
       {silent.stream, "text/plain", DropAction::Copy, {100ms}}},
  };
  for (const Case& c : cases) {
    std::weak_ptr<int> description_alive;
    const auto run = read_drop(c.setup, &description_alive);
    EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::None}) << c.what;
    EXPECT_TRUE(run->delivered.empty()) << c.what;
    // Once the cancelled read has come back, nothing of the drop is kept.
    EXPECT_TRUE(qor_testing::pump_until([&] { return description_alive.expired(); })) << c.what;
  }
}

// The widget dropped on goes while the drop is read: the read is cancelled and the drop
// finished once with no action, at once rather than at the time-out; nothing is delivered and
// nothing of the drop is kept. Run under ASan as well.
TEST(DropRead, AWidgetDestroyedWithADropInFlightFinishesItOnce) {
  SilentStream silent;
  struct Case {
    const char* what;
    GRef<GInputStream> stream;
  };
  // In the second case the main loop does not run between starting the read and destroying the
  // widget, so the idle answer is still pending. Its stream then comes after the drop has finished
  // and must be discarded.
  const Case cases[] = {
      {"while the stream is read", silent.stream},
      {"before the stream is handed over", memory_stream(bytes_of("late"))},
  };
  for (const Case& c : cases) {
    auto run = std::make_shared<DropRun>();
    auto sentinel = std::make_shared<int>(0);
    const std::weak_ptr<int> description_alive = sentinel;
    DropTargetSpec description{
        {"text/plain"},
        qor::share_fn<DropAction(const DropOffer&)>(
            [sentinel](const DropOffer&) { return DropAction::Copy; }),
        qor::share_fn<DropAction(const DropEvent&)>([run](const DropEvent& event) {
          run->delivered.push_back(
              DropEvent{event.items, event.x, event.y, event.is_local, event.action});
          return DropAction::Copy;
        })};
    // With the test's own reference gone, only the accept function keeps the sentinel alive, so
    // its expiry shows that the drop's description was released.
    sentinel.reset();
    // Sinking the floating reference leaves exactly one, owned here, so the reset below destroys
    // the widget at once.
    auto widget = GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_label_new("target"))));
    const qor_core::GWeak<GtkWidget> gone(widget.get());
    receive_drop(std::make_unique<FakeDropSource>(run, c.stream, "text/plain"),
                 std::move(description), DropOffer{{"text/plain"}, {DropAction::Copy}, 1, 2, false},
                 widget.get(), {20s});
    if (c.stream == silent.stream) {
      // The stream is being read: it never ends by itself.
      qor_testing::pump_until([] { return false; }, 50ms);
      ASSERT_TRUE(run->finished.empty()) << c.what;
    }
    widget.reset();
    ASSERT_FALSE(gone.lock()) << c.what;
    // Checked without running the main loop in between: the finish has to happen during the
    // widget's destruction itself.
    EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::None}) << c.what;
    EXPECT_TRUE(qor_testing::pump_until([&] { return description_alive.expired(); })) << c.what;
    qor_testing::pump_until([] { return false; }, 50ms);
    // Checked again after the late answer or the cancelled read has come back, since either could
    // finish the drop a second time.
    EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::None}) << c.what;
    EXPECT_TRUE(run->delivered.empty()) << c.what;
  }
}

// A target that outlives its drop keeps no trace of it.
TEST(DropRead, ADeliveredDropLeavesNoWatchOnItsWidget) {
  auto widget = GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_label_new("target"))));
  const guint destroy = g_signal_lookup("destroy", GTK_TYPE_WIDGET);
  auto watches = [&] {
    return g_signal_has_handler_pending(widget.get(), destroy, 0, FALSE) != FALSE;
  };
  // A new label has no destroy handler, so one found after the drop could only have been left by
  // the read.
  ASSERT_FALSE(watches());
  DropSetup setup{memory_stream(bytes_of("hi"))};
  // The setup is copied into read_drop, and the references held here keep the label alive after
  // that copy is released, so its handlers can still be inspected.
  setup.target = widget;
  const auto run = read_drop(setup);
  EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::Copy});
  EXPECT_EQ(run->delivered.size(), 1u);
  EXPECT_FALSE(watches());
}

TEST(DropRead, AHandlerThatPanicsStillLeavesTheDropFinishedOnce) {
  qor_testing::CaptureLog log;
  DropSetup setup{memory_stream(bytes_of("hi"))};
  setup.on_drop_panics = true;
  const auto run = read_drop(setup);
  EXPECT_EQ(run->delivered.size(), 1u);
  // The event reached the handler, but the panic kept its Copy from being returned, so the drop
  // must finish with None, and only once.
  EXPECT_EQ(run->finished, std::vector<DropAction>{DropAction::None});
  EXPECT_TRUE(log.contains("panic contained at an FFI boundary: the drop handler broke"));
}

}  // namespace
}  // namespace qor_toolkit_gtk::drag_and_drop_gui_test
