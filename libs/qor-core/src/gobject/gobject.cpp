// Signal connections whose handler is owned by the connection.
#include "qor_core/gobject.hpp"

namespace qor_core::detail {

gulong connect_raw(gpointer instance, const char* signal, GCallback callback, gpointer data,
                   GClosureNotify destroy) {
  const gulong id = g_signal_connect_data(instance, signal, callback, data, destroy,
                                          static_cast<GConnectFlags>(0));
  // GLib reports an unknown signal itself and keeps nothing, so the handler is ours to free.
  if (id == 0) destroy(data, nullptr);
  return id;
}

}  // namespace qor_core::detail
