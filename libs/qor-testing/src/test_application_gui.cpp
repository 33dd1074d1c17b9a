/*
 * Gives tests a registered libadwaita application and a way to close the windows it holds.
 */
#include "qor_testing/test_application.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

namespace qor_testing {

qor_core::GRef<GtkApplication> registered_test_application(const std::string& id) {
  auto application = qor_core::GRef<GtkApplication>::adopt(
      GTK_APPLICATION(g_object_new(ADW_TYPE_APPLICATION, "application-id", id.c_str(), "flags",
                                   G_APPLICATION_NON_UNIQUE, nullptr)));
  // A failed registration marks the test as failed but doesn't stop it, so the caller still gets
  // the application.
  EXPECT_TRUE(g_application_register(G_APPLICATION(application.get()), nullptr, nullptr))
      << "the test application " << id << " could not register";
  return application;
}

void destroy_application_windows(GtkApplication* application) {
  // Destroying a window takes it off the list GTK owns, so the list is fetched again on each turn
  // rather than walked.
  while (GList* windows = gtk_application_get_windows(application)) {
    gtk_window_destroy(GTK_WINDOW(windows->data));
  }
}

}  // namespace qor_testing
