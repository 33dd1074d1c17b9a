// Plain GTK still shows a screen reader what the naming corrections assume, read back over the
// accessibility bus as a screen reader reads it: a widget without a name of its own is named by
// its class name (AccessibleClassNames), and a widget of role none is left out with everything
// under it (AccessibleNoneHidesChildren). Each case runs on a private session bus, where GTK
// starts the accessibility bus it publishes its tree on.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtk_behaviour_fixture.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_accessibility_gui_test {
namespace {

using qor_core::GOwned;
using qor_core::GRef;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
// Deeper than any window of these tests: a tree that loops ends there.
constexpr int kDeepestRead = 40;

// One object of the tree as a screen reader reads it.
struct ReadNode {
  std::string name;
  std::string role;
  std::vector<ReadNode> children;
};

// The window's tree read over the accessibility bus, with calls answered by this process's own
// main loop, which the reading runs meanwhile.
class AccessibilityReader {
 public:
  // False when the accessibility bus cannot be reached.
  bool connect() {
    const auto session =
        GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!session) return false;
    const auto reply = GOwned<GVariant>(g_dbus_connection_call_sync(
        session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr));
    if (!reply) return false;
    const char* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    bus_ = GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    return static_cast<bool>(bus_);
  }

  // The applications the registry knows, as (bus name, object path); waits for at least one.
  std::vector<std::pair<std::string, std::string>> applications() {
    std::vector<std::pair<std::string, std::string>> found;
    (void)qor_testing::pump_until([&] {
      found = children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root");
      return !found.empty();
    });
    return found;
  }

  ReadNode read(const std::string& bus_name, const std::string& path, int depth = 0) {
    ReadNode node;
    if (const GOwned<GVariant> name = call(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                                           g_variant_new("(ss)", kAccessible, "Name"))) {
      GOwned<GVariant> boxed(g_variant_get_child_value(name.get(), 0));
      GOwned<GVariant> text(g_variant_get_variant(boxed.get()));
      node.name = g_variant_get_string(text.get(), nullptr);
    }
    if (const GOwned<GVariant> role = call(bus_name, path, kAccessible, "GetRoleName", nullptr)) {
      const char* text = nullptr;
      g_variant_get(role.get(), "(&s)", &text);
      node.role = text;
    }
    if (depth < kDeepestRead) {
      for (const auto& [child_bus, child_path] : children(bus_name, path)) {
        node.children.push_back(read(child_bus, child_path, depth + 1));
      }
    }
    return node;
  }

 private:
  std::vector<std::pair<std::string, std::string>> children(const std::string& bus_name,
                                                            const std::string& path) {
    std::vector<std::pair<std::string, std::string>> found;
    const GOwned<GVariant> reply = call(bus_name, path, kAccessible, "GetChildren", nullptr);
    if (!reply) return found;
    GOwned<GVariant> list(g_variant_get_child_value(reply.get(), 0));
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
      const char* child_bus = nullptr;
      const char* child_path = nullptr;
      g_variant_get_child(list.get(), i, "(&s&o)", &child_bus, &child_path);
      found.emplace_back(child_bus, child_path);
    }
    return found;
  }

  // A call whose answer may come from this very process: made without blocking, its answer
  // awaited while the main loop runs.
  GOwned<GVariant> call(const std::string& bus_name, const std::string& path, const char* iface,
                        const char* method, GVariant* parameters) {
    struct Answer {
      bool done = false;
      GOwned<GVariant> reply;
    };
    // Shared with the callback, which a call that outlives the wait below still reaches.
    auto answer = std::make_shared<Answer>();
    g_dbus_connection_call(
        bus_.get(), bus_name.c_str(), path.c_str(), iface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
          const std::unique_ptr<std::shared_ptr<Answer>> held(
              static_cast<std::shared_ptr<Answer>*>(data));
          qor::ffi_guard([&] {
            (*held)->reply.reset(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
            (*held)->done = true;
          });
        },
        new std::shared_ptr<Answer>(answer));
    (void)qor_testing::pump_until([&] { return answer->done; }, std::chrono::seconds(15));
    return std::move(answer->reply);
  }

  GRef<GDBusConnection> bus_;
};

// The nodes at or under `top` that `match` answers true for, depth first.
void collect(const ReadNode& top, const std::function<bool(const ReadNode&)>& match,
             std::vector<const ReadNode*>& found) {
  if (match(top)) found.push_back(&top);
  for (const ReadNode& child : top.children) collect(child, match, found);
}

std::string outline(const ReadNode& node, int depth = 0) {
  std::string text = std::string(static_cast<std::size_t>(depth) * 2, ' ') + "\"" + node.name +
                     "\" " + node.role + "\n";
  for (const ReadNode& child : node.children) text += outline(child, depth + 1);
  return text;
}

class GtkBehaviourAccessibility : public PlainGtkTest {
 protected:
  // GTK picks its accessibility backend as it makes the process's first accessible context:
  // each case of this suite runs in a process of its own.
  GtkBehaviourAccessibility() : a11y_("GTK_A11Y", "atspi") {}

  // The tree of the window titled `title`, as read once GTK has published it.
  // The window titled `title` as the bus shows it, once `complete` holds of it: a busy machine
  // publishes a window before the widgets it holds.
  static std::optional<ReadNode> read_window(
      AccessibilityReader& reader, const char* title,
      const std::function<bool(const ReadNode&)>& complete = [](const ReadNode&) { return true; }) {
    std::optional<ReadNode> window;
    (void)qor_testing::pump_until(
        [&] {
          for (const auto& [bus_name, path] : reader.applications()) {
            ReadNode application = reader.read(bus_name, path);
            for (ReadNode& child : application.children) {
              if (child.name == title) window = std::move(child);
            }
          }
          return window.has_value() && complete(*window);
        },
        std::chrono::seconds(20));
    return window;
  }

  qor_testing::PrivateBus bus_;
  qor_testing::ScopedEnv a11y_;
};

TEST_F(GtkBehaviourAccessibility, AWidgetWithoutANameIsReadByItsClassName) {
  if (fixed_here(GtkCorrection::AccessibleClassNames)) GTEST_SKIP() << "not needed on this GTK";
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), gtk_label_new("Inside"));
  GtkWidget* window = show_in_window(scrolled);
  gtk_window_set_title(GTK_WINDOW(window), "Class names");
  AccessibilityReader reader;
  if (!reader.connect()) GTEST_SKIP() << "no accessibility bus on this machine";
  const auto scroll_bars_of = [](const ReadNode& tree) {
    std::vector<const ReadNode*> found;
    collect(
        tree, [](const ReadNode& node) { return node.role == "scroll bar"; }, found);
    return found;
  };
  const std::optional<ReadNode> tree = read_window(
      reader, "Class names", [&](const ReadNode& read) { return !scroll_bars_of(read).empty(); });
  ASSERT_TRUE(tree.has_value()) << "the window was never published";
  const std::vector<const ReadNode*> scroll_bars = scroll_bars_of(*tree);
  ASSERT_FALSE(scroll_bars.empty()) << outline(*tree);
  EXPECT_EQ(scroll_bars.front()->name, "GtkScrollbar")
      << outline(*tree)
      << no_longer_message("AccessibleClassNames",
                           "reads a widget without a name of its own by its class name");
}

TEST_F(GtkBehaviourAccessibility, AWidgetOfRoleNoneIsLeftOutWithWhatItHolds) {
  if (fixed_here(GtkCorrection::AccessibleNoneHidesChildren)) {
    GTEST_SKIP() << "not needed on this GTK";
  }
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), gtk_button_new_with_label("Shown"));
  GtkWidget* left_out =
      GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_NONE, nullptr));
  gtk_box_append(GTK_BOX(left_out), gtk_button_new_with_label("Held"));
  gtk_box_append(GTK_BOX(column), left_out);
  GtkWidget* window = show_in_window(column);
  gtk_window_set_title(GTK_WINDOW(window), "Role none");
  AccessibilityReader reader;
  if (!reader.connect()) GTEST_SKIP() << "no accessibility bus on this machine";
  const auto named_in = [](const ReadNode& tree, const char* name) {
    std::vector<const ReadNode*> found;
    collect(
        tree, [name](const ReadNode& node) { return node.name == name; }, found);
    return found.size();
  };
  // Read once the shown button is there: the held one would have come with it.
  const std::optional<ReadNode> tree = read_window(
      reader, "Role none", [&](const ReadNode& read) { return named_in(read, "Shown") > 0; });
  ASSERT_TRUE(tree.has_value()) << "the window was never published";
  const auto named = [&](const char* name) { return named_in(*tree, name); };
  ASSERT_GE(named("Shown"), 1u) << outline(*tree);
  EXPECT_EQ(named("Held"), 0u) << outline(*tree)
                               << no_longer_message("AccessibleNoneHidesChildren",
                                                    "leaves the widgets under one of role none "
                                                    "out of the accessibility tree");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_accessibility_gui_test
