#pragma once

// Sees a GObject finalized, through a weak reference that does not keep it alive.

#include <glib-object.h>

namespace qor_testing {

class FinalizeWatch {
 public:
  explicit FinalizeWatch(gpointer object) : object_(G_OBJECT(object)) {
    g_object_weak_ref(object_, &notify, this);
  }
  ~FinalizeWatch() {
    if (!finalized_) g_object_weak_unref(object_, &notify, this);
  }
  FinalizeWatch(const FinalizeWatch&) = delete;
  FinalizeWatch& operator=(const FinalizeWatch&) = delete;

  bool finalized() const { return finalized_; }

 private:
  static void notify(gpointer self, GObject*) noexcept {
    static_cast<FinalizeWatch*>(self)->finalized_ = true;
  }

  GObject* object_;
  bool finalized_ = false;
};

}  // namespace qor_testing
