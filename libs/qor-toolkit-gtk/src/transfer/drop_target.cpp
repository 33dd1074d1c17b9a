/*
 * Connects a widget to GTK's asynchronous drop target and turns each GDK drop into a DropOffer
 * that the description's callbacks judge. Enter and motion signals are answered through
 * negotiate_drop_action alone; the drop signal negotiates again, then passes a GdkDropReadSource
 * to receive_drop, which reads after the handler has returned. deliver_drop is the last step: it
 * asks accept once more, with the items at hand, before on_drop runs. Nothing is kept between
 * signals except the description captured by the handlers.
 */
#include "transfer/drop_target.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "conversions/native_conversions.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "transfer/drop_receive.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

bool offered(const DropOffer& offer, DropAction action) {
  return std::find(offer.actions.begin(), offer.actions.end(), action) != offer.actions.end();
}

// The reading side over a GDK drop; it holds the drop until the drop is finished.
class GdkDropReadSource final : public DropReadSource {
 public:
  // The extra reference keeps the drop alive after the signal handler returns, because the read
  // and the finish both happen later.
  explicit GdkDropReadSource(GdkDrop* drop) : drop_(GRef<GdkDrop>::retain(drop)) {}

  void read(const std::vector<std::string>& mime_types, GCancellable* cancellable,
            ReadDone done) override {
    // These pointers borrow the strings of `mime_types`, and the list ends with a null entry,
    // hence the one extra slot.
    std::vector<const char*> names;
    names.reserve(mime_types.size() + 1);
    for (const std::string& type : mime_types) names.push_back(type.c_str());
    names.push_back(nullptr);
    // GDK copies the types before it returns.
    gdk_drop_read_async(drop_.get(), names.data(), G_PRIORITY_DEFAULT, cancellable, &on_read,
                        new ReadDone(std::move(done)));
  }

  void finish(DropAction action) override { gdk_drop_finish(drop_.get(), gdk_drag_action(action)); }

 private:
  static void on_read(GObject* object, GAsyncResult* result, gpointer data) noexcept {
    // Owned outside the guard, so the callback allocated in read is freed even when calling it
    // throws.
    const std::unique_ptr<ReadDone> done(static_cast<ReadDone*>(data));
    qor::ffi_guard([&] {
      const char* mime_type = nullptr;
      qor_core::GOwned<GError> error;
      auto stream = GRef<GInputStream>::adopt(
          gdk_drop_read_finish(GDK_DROP(object), result, &mime_type, out_param(error)));
      // Copied before the stream is moved away, since the test looks at `stream`. A failed read
      // arrives as no stream and an empty type.
      std::string chosen = stream && mime_type != nullptr ? mime_type : "";
      (*done)(std::move(stream), std::move(chosen));
    });
  }

  GRef<GdkDrop> drop_;
};

GdkDragAction answer_for(const DropTargetSpec& description, GdkDrop* drop, double x, double y) {
  // Any answer but Copy becomes no action, matching the copy-only target made below.
  return negotiate_drop_action(description, drop_offer_of(drop, x, y)) == DropAction::Copy
             ? GDK_ACTION_COPY
             : GdkDragAction{};
}

}  // namespace

GdkDragAction gdk_drag_action(DropAction action) noexcept {
  switch (action) {
    case DropAction::Copy:
      return GDK_ACTION_COPY;
    case DropAction::Move:
      return GDK_ACTION_MOVE;
    default:
      return GdkDragAction{};
  }
}

std::unique_ptr<DropReadSource> gdk_drop_read_source(GdkDrop* drop) {
  return std::make_unique<GdkDropReadSource>(drop);
}

DropOffer drop_offer_of(GdkDrop* drop, double x, double y) {
  DropOffer offer;
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(gdk_drop_get_formats(drop), &count);
  offer.mime_types = mime_type_texts(types);
  // Copy is the one action ever listed, so an accept callback that answers Move for a GDK drop is
  // negotiated down to None.
  if ((gdk_drop_get_actions(drop) & GDK_ACTION_COPY) != 0)
    offer.actions.push_back(DropAction::Copy);
  offer.x = x;
  offer.y = y;
  // GDK knows the drag object only when the drag began in this same application.
  offer.is_local = gdk_drop_get_drag(drop) != nullptr;
  return offer;
}

DropAction negotiate_drop_action(const DropTargetSpec& description, const DropOffer& offer) {
  if (!description.accept) return DropAction::None;
  const DropAction answer = (*description.accept)(offer);
  return offered(offer, answer) ? answer : DropAction::None;
}

DropAction deliver_drop(const DropTargetSpec& description, const DropOffer& offer,
                        std::vector<TransferItem> items) {
  if (!description.accept || !description.on_drop) return DropAction::None;
  const DropAction answer = (*description.accept)(offer);
  // None is tested by itself because an offer could list it among its actions.
  if (answer == DropAction::None || !offered(offer, answer)) return DropAction::None;
  const DropEvent event{std::move(items), offer.x, offer.y, offer.is_local, answer};
  // The result is what on_drop reports, which may differ from the action negotiated in the event.
  return (*description.on_drop)(event);
}

void install_drop_target_controller(GtkWidget* widget, DropTargetSpec description) {
  std::vector<const char*> names;
  for (const std::string& type : description.mime_types) names.push_back(type.c_str());
  // GDK wants null-terminated names, which a string view does not promise; the copy must live
  // until the formats are built.
  const std::string transfer(kTransferMimeType);
  names.push_back(transfer.c_str());
  GdkContentFormats* formats = gdk_content_formats_new(names.data(), names.size());
  // The target takes the formats.
  GtkDropTargetAsync* target = gtk_drop_target_async_new(formats, GDK_ACTION_COPY);
  for (const char* signal : {"drag-enter", "drag-motion"}) {
    qor_core::connect(target, signal, GdkDragAction{},
                      [description](GtkDropTargetAsync*, GdkDrop* drop, double x, double y) {
                        return answer_for(description, drop, x, y);
                      });
  }
  // Connected last because it moves the description that the two handlers above copied.
  qor_core::connect(target, "drop", gboolean{FALSE},
                    [description = std::move(description)](GtkDropTargetAsync* self, GdkDrop* drop,
                                                           double x, double y) -> gboolean {
                      DropOffer offer = drop_offer_of(drop, x, y);
                      // FALSE declines the drop. After TRUE the drop has to be finished, which
                      // receive_drop takes over.
                      if (negotiate_drop_action(description, offer) != DropAction::Copy)
                        return FALSE;
                      receive_drop(gdk_drop_read_source(drop), description, std::move(offer),
                                   gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
                      return TRUE;
                    });
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

}  // namespace qor_toolkit_gtk
