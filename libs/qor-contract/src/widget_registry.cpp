// The thread's remover list, and forgetting a widget in every registry: on request, or when the
// widget is finalized.
#include "qor_contract/widget_registry.hpp"

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"

namespace qor_contract {
namespace {

struct RegistryThreadState {
  qor::BorrowCell<std::vector<Remover>> removers;
};

thread_local constinit qor::ThreadSlot<RegistryThreadState> registry_state{"widget registries"};

// Marks a widget whose finalization forgets it; the data is the widget's own address.
GQuark watch_quark() {
  static const GQuark quark = g_quark_from_static_string("qor-contract-registries");
  return quark;
}

void run_removers(RegistryThreadState& state, GtkWidget* widget) {
  const std::vector<Remover> snapshot = *state.removers.borrow();
  for (const Remover& remover : snapshot) (*remover)(widget);
}

// GLib clears qdata at the end of finalization: the address is only a key by then. A widget
// finalized after the thread's state is gone has nothing left to forget.
void on_watched_widget_finalized(gpointer data) noexcept {
  qor::ffi_guard([data] {
    if (RegistryThreadState* state = registry_state.peek()) {
      run_removers(*state, static_cast<GtkWidget*>(data));
    }
  });
}

}  // namespace

namespace detail {

void enroll_remover(Remover remover) {
  registry_state.get().removers.borrow_mut()->push_back(std::move(remover));
}

void watch_widget(GtkWidget* widget) {
  GObject* object = G_OBJECT(widget);
  if (g_object_get_qdata(object, watch_quark()) != nullptr) return;
  g_object_set_qdata_full(object, watch_quark(), widget, &on_watched_widget_finalized);
}

}  // namespace detail

void forget_widget(GtkWidget* widget) {
  RegistryThreadState& state = registry_state.get();
  // The widget lives on and may be registered again, which watches it afresh.
  g_object_steal_qdata(G_OBJECT(widget), watch_quark());
  run_removers(state, widget);
}

std::vector<Remover> removers_snapshot() { return *registry_state.get().removers.borrow(); }

}  // namespace qor_contract
