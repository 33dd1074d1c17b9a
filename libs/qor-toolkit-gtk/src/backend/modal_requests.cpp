// Alerts, prompts and file choosers for the presentation service.
#include "backend/modal_requests.hpp"

#include <adwaita.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "backend/backend_state.hpp"
#include "input/alert_responses.hpp"
#include "input/deferred_tasks.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;
using qor_core::PresentationAnswer;

// What a file chooser is asked for.
enum class FileRequestKind : std::uint8_t { Open, OpenMultiple, SelectFolder, Save };

// Maps a request id to the chooser serving it, and an entry here means the request is still open.
// The map holds a strong reference because GTK does not keep a GtkFileChooserNative alive on its
// own; without it the chooser would go away once present_file_request returns.
struct FileRequestState {
  qor::BorrowCell<std::unordered_map<std::uint64_t, GRef<GtkFileChooserNative>>> pending;
};

// The slot exists per thread, so a request can only be found again from the thread that presented
// it.
thread_local constinit qor::ThreadSlot<FileRequestState> t_files{"file requests"};

void emit_answer(std::uint64_t id, PresentationAnswer answer) {
  emit_event(qor_core::kWindowRootBits,
             qor_core::TreeEvent::PresentationAnswered{std::move(answer), id});
}

// The shared answer of an alert or prompt: the first call answers, removes the request and
// closes the dialog unless it is closing already; later calls drop their value.
struct AlertAnswerState {
  std::uint64_t id = 0;
  // Set by the first answer and not cleared again; it decides between a button press and a
  // dismissal.
  bool answered = false;
  // Set once the dialog has received a close request, so the answer does not ask for a second
  // close.
  bool closed = false;
  // Weak on purpose: the dialog's signal handler owns this state, so a strong reference back would
  // form a cycle and the dialog would never be freed.
  GWeak<GtkWidget> dialog;
};

// Ties one shared state to the dialog's close handler, the returned sink and the copy stored in
// modal_callbacks. The response handler uses the returned sink and dismiss_modal_request the
// stored one, so whichever runs first wins and the other does nothing.
AnswerSink register_answer(std::uint64_t id, GtkWidget* dialog) {
  auto state = std::make_shared<AlertAnswerState>();
  state->id = id;
  state->dialog.set(dialog);
  qor_core::connect(dialog, "close-request", gboolean{FALSE}, [state](GtkWindow*) -> gboolean {
    state->closed = true;
    // FALSE lets the normal closing go on; TRUE would keep the dialog open.
    return FALSE;
  });
  AnswerSink answer =
      qor::share_fn<void(const PresentationAnswer&)>([state](const PresentationAnswer& value) {
        // The flag flips before anything else runs, so if closing the dialog below leads to
        // another response, that call returns here instead of answering twice.
        if (std::exchange(state->answered, true)) return;
        emit_answer(state->id, value);
        std::optional<AnswerSink> removed;  // released after the borrow
        {
          auto callbacks = backend_state().modal_callbacks.borrow_mut();
          // The entry is already gone when the call comes from dismiss_modal_request, which takes
          // it out first.
          if (auto found = callbacks->find(state->id); found != callbacks->end()) {
            removed.emplace(std::move(found->second));
            callbacks->erase(found);
          }
        }
        // The lock yields null if the dialog was destroyed meanwhile, and otherwise keeps it alive
        // through the close call.
        const GRef<GtkWidget> alive = state->dialog.lock();
        if (alive && !state->closed) gtk_window_close(GTK_WINDOW(alive.get()));
      });
  backend_state().modal_callbacks.borrow_mut()->insert_or_assign(id, answer);
  return answer;
}

GtkWidget* new_message_dialog(GtkWindow* parent, const std::string& title,
                              const std::optional<std::string>& message) {
  return adw_message_dialog_new(parent, title.c_str(), message ? message->c_str() : nullptr);
}

// Response ids are the button indexes in decimal, so three buttons become "0", "1" and "2". If
// several buttons have the Cancel or Default style, the last one sets the close or default
// response, since each call replaces the one before.
void present_alert(std::uint64_t id, const qor_core::modal::Alert& alert, GtkWindow* parent) {
  GtkWidget* dialog = new_message_dialog(parent, alert.title, alert.message);
  AdwMessageDialog* message = ADW_MESSAGE_DIALOG(dialog);
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    const std::string response = std::to_string(i);
    const qor_core::AlertButton& button = alert.buttons[i];
    adw_message_dialog_add_response(message, response.c_str(), button.label.c_str());
    switch (button.style) {
      case qor_core::AlertButtonStyle::Destructive:
        adw_message_dialog_set_response_appearance(message, response.c_str(),
                                                   ADW_RESPONSE_DESTRUCTIVE);
        break;
      case qor_core::AlertButtonStyle::Cancel:
        adw_message_dialog_set_close_response(message, response.c_str());
        break;
      case qor_core::AlertButtonStyle::Default:
        adw_message_dialog_set_response_appearance(message, response.c_str(),
                                                   ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_default_response(message, response.c_str());
        break;
    }
  }
  // The sink is registered before the dialog is presented, so alert_pending is already true when
  // the dialog appears.
  connect_numbered_response(message, register_answer(id, dialog));
  gtk_window_present(GTK_WINDOW(dialog));
}

void present_prompt(std::uint64_t id, const qor_core::modal::Prompt& prompt, GtkWindow* parent) {
  GtkWidget* dialog = new_message_dialog(parent, prompt.title, prompt.message);
  AdwMessageDialog* message = ADW_MESSAGE_DIALOG(dialog);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), prompt.placeholder.c_str());
  gtk_editable_set_text(GTK_EDITABLE(entry), prompt.initial_text.c_str());
  // Enter in the entry activates the default response, which is set to "ok" below.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  adw_message_dialog_set_extra_child(message, entry);
  adw_message_dialog_add_response(message, "cancel", prompt.cancel_label.c_str());
  // Closing the window or pressing Escape then counts as "cancel".
  adw_message_dialog_set_close_response(message, "cancel");
  adw_message_dialog_add_response(message, "ok", prompt.ok_label.c_str());
  adw_message_dialog_set_response_appearance(message, "ok", ADW_RESPONSE_SUGGESTED);
  adw_message_dialog_set_default_response(message, "ok");
  connect_text_response(message, GTK_EDITABLE(entry), register_answer(id, dialog));
  gtk_window_present(GTK_WINDOW(dialog));
}

// Removes the chooser from the map and hands its reference to the caller. This is how a file
// request is claimed: of a response and a dismissal, the first gets the chooser and the second
// gets nullopt. The reference is moved out, so it is not released while the map is borrowed.
std::optional<GRef<GtkFileChooserNative>> take_pending(std::uint64_t id) {
  auto pending = t_files.get().pending.borrow_mut();
  auto found = pending->find(id);
  if (found == pending->end()) return std::nullopt;
  GRef<GtkFileChooserNative> chooser = std::move(found->second);
  pending->erase(found);
  return chooser;
}

bool still_pending(std::uint64_t id) { return t_files.get().pending.borrow()->contains(id); }

void present_file_request(std::uint64_t id, FileRequestKind kind, const std::string& title,
                          const std::vector<qor_core::FileFilterSpec>& filters,
                          const std::string& initial_name, GtkWindow* parent) {
  // Open and OpenMultiple share one action; they differ only in the select-multiple flag set
  // below.
  const GtkFileChooserAction action = kind == FileRequestKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : kind == FileRequestKind::SelectFolder
                                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto chooser = GRef<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr));
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
  if (kind == FileRequestKind::OpenMultiple) gtk_file_chooser_set_select_multiple(files, TRUE);
  if (kind == FileRequestKind::Save) gtk_file_chooser_set_current_name(files, initial_name.c_str());
  apply_file_filters(files, filters);
  const bool multiple = kind == FileRequestKind::OpenMultiple;
  // The handler captures the id rather than a reference to the chooser, which would keep the
  // chooser alive through its own handler.
  qor_core::connect(chooser.get(), "response", [id, multiple](GtkNativeDialog* self, int response) {
    // A request dismissed meanwhile drops its late result.
    if (!take_pending(id)) return;
    // The map's reference is gone by now, but the signal emission keeps self alive until the
    // handler returns. The list stays empty on any response other than accept.
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT)
      paths = chosen_local_paths(GTK_FILE_CHOOSER(self), multiple);
    gtk_native_dialog_hide(self);
    // An accepted choice without a single local path is answered like a cancelled one.
    if (paths.empty()) {
      emit_answer(id, std::monostate{});
    } else {
      emit_answer(id, std::move(paths));
    }
  });
  // Stored before the idle task is posted, because that task shows the chooser only if its id is
  // still in the map.
  t_files.get().pending.borrow_mut()->insert_or_assign(id, chooser);
  post_idle_task([id, weak = GWeak<GtkFileChooserNative>(chooser.get())] {
    // A request dismissed before the loop became idle is never shown.
    if (!still_pending(id)) return;
    if (const GRef<GtkFileChooserNative> held = weak.lock()) {
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(held.get()));
    }
  });
}

}  // namespace

void apply_file_filters(GtkFileChooser* chooser,
                        const std::vector<qor_core::FileFilterSpec>& filters) {
  for (const qor_core::FileFilterSpec& wanted : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    // An extension is given without its dot: "png" becomes "*.png".
    for (const std::string& extension : wanted.extensions) {
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the new filter
  }
}

std::vector<std::string> chosen_local_paths(GtkFileChooser* chooser, bool multiple) {
  std::vector<GRef<GFile>> files;
  if (multiple) {
    // The list and each item fetched from it arrive as new references, so both are adopted rather
    // than referenced again.
    const auto model = GRef<GListModel>::adopt(gtk_file_chooser_get_files(chooser));
    const guint count = model ? g_list_model_get_n_items(model.get()) : 0;
    for (guint i = 0; i < count; ++i) {
      auto item = GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(model.get(), i)));
      if (item && G_IS_FILE(item.get())) files.push_back(item.cast<GFile>());
    }
  } else if (GFile* file = gtk_file_chooser_get_file(chooser)) {
    files.push_back(GRef<GFile>::adopt(file));
  }
  std::vector<std::string> paths;
  for (const GRef<GFile>& file : files) {
    // g_file_get_path returns a newly allocated string, or null for a file without a local path.
    qor_core::GOwned<gchar> path(g_file_get_path(file.get()));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

void present_modal_request(std::uint64_t id, const qor_core::ModalRequest& request,
                           GtkWindow* parent) {
  namespace modal = qor_core::modal;
  if (const auto* alert = std::get_if<modal::Alert>(&request)) {
    present_alert(id, *alert, parent);
  } else if (const auto* prompt = std::get_if<modal::Prompt>(&request)) {
    present_prompt(id, *prompt, parent);
  } else if (const auto* open = std::get_if<modal::OpenFile>(&request)) {
    present_file_request(id, open->multiple ? FileRequestKind::OpenMultiple : FileRequestKind::Open,
                         open->title, open->filters, {}, parent);
  } else if (const auto* folder = std::get_if<modal::SelectFolder>(&request)) {
    present_file_request(id, FileRequestKind::SelectFolder, folder->title, {}, {}, parent);
  } else if (const auto* save = std::get_if<modal::SaveFile>(&request)) {
    present_file_request(id, FileRequestKind::Save, save->title, save->filters, save->initial_name,
                         parent);
  }
}

// Tries both stores, since the id alone does not tell an alert from a file chooser; an id found in
// neither has no effect.
void dismiss_modal_request(std::uint64_t id) {
  // Taken out under the borrow but called after it ends, because the sink borrows the same map
  // mutably itself.
  std::optional<AnswerSink> answer;
  {
    auto callbacks = backend_state().modal_callbacks.borrow_mut();
    if (auto found = callbacks->find(id); found != callbacks->end()) {
      answer.emplace(std::move(found->second));
      callbacks->erase(found);
    }
  }
  if (answer) (**answer)(std::monostate{});
  // Claiming the entry before hiding makes a later response return early, and the local reference
  // keeps the chooser valid during the hide call.
  if (std::optional<GRef<GtkFileChooserNative>> chooser = take_pending(id)) {
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser->get()));
  }
}

// The pointer is borrowed from the map, so it must not be unreferenced or kept after the request
// ends.
GtkFileChooserNative* pending_file_chooser(std::uint64_t id) {
  auto pending = t_files.get().pending.borrow();
  const auto found = pending->find(id);
  return found == pending->end() ? nullptr : found->second.get();
}

bool alert_pending(std::uint64_t id) {
  return backend_state().modal_callbacks.borrow()->contains(id);
}

}  // namespace qor_toolkit_gtk
