// The GTK environment of gui test programs: display, GTK and libadwaita set-up, and criticals
// turned into test failures.
#include "qor_testing/gui_environment.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process_impl.hpp"
#include "qor_core/posters.hpp"

namespace qor_testing {

// The expectations in force, innermost first. GLib may log from any thread, so the list and
// the counts are read and written under the lock.
struct CriticalWatch {
  static std::mutex& lock() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
  }
  static ExpectCritical*& innermost() {
    static ExpectCritical* expectation = nullptr;
    return expectation;
  }
  static RecordWarnings*& recorder() {
    static RecordWarnings* innermost = nullptr;
    return innermost;
  }

  // True when an expectation takes the message.
  static bool take(std::string_view message) {
    const std::lock_guard<std::mutex> hold(lock());
    for (ExpectCritical* e = innermost(); e != nullptr; e = e->outer_) {
      if (message.find(e->text_) != std::string_view::npos) {
        ++e->seen_;
        return true;
      }
    }
    return false;
  }

  // Every recorder in force keeps the warning.
  static void record(std::string_view domain, std::string_view message) {
    const std::lock_guard<std::mutex> hold(lock());
    for (RecordWarnings* r = recorder(); r != nullptr; r = r->outer_) {
      r->lines_.push_back(std::string(domain) + ": " + std::string(message));
    }
  }
};

namespace {

std::string_view field_text(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, key) != 0 || fields[i].value == nullptr) continue;
    const auto* value = static_cast<const char*>(fields[i].value);
    return fields[i].length < 0
               ? std::string_view(value)
               : std::string_view(value, static_cast<std::size_t>(fields[i].length));
  }
  return {};
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer) noexcept {
  if ((level & G_LOG_LEVEL_WARNING) != 0) {
    CriticalWatch::record(field_text(fields, count, "GLIB_DOMAIN"),
                          field_text(fields, count, "MESSAGE"));
  }
  if ((level & G_LOG_LEVEL_CRITICAL) == 0)
    return g_log_writer_default(level, fields, count, nullptr);
  const std::string_view message = field_text(fields, count, "MESSAGE");
  if (!CriticalWatch::take(message)) {
    ADD_FAILURE() << "unexpected critical from " << field_text(fields, count, "GLIB_DOMAIN") << ": "
                  << message;
  }
  return G_LOG_WRITER_HANDLED;
}

// A display can refuse a connection for a moment: a server resetting after its last client left,
// or one slow to accept on a loaded machine. A failed set-up would have every test of the program
// reported as skipped, so opening is tried again for a while, and a display that stays closed
// ends the program as failed. gtk_init_check answers true on every call after its first, with or
// without a display, so the later tries open the display through GDK, whose first open display
// becomes GTK's default.
bool open_display_patiently() {
  if (gtk_init_check()) return true;
  const char* name = std::getenv("DISPLAY");
  std::fprintf(stderr, "GTK cannot open the display %s yet; trying again for 10 s\n",
               name != nullptr ? name : "(unset)");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (gdk_display_open(nullptr) != nullptr) return true;
  }
  return false;
}

// Tests draw with cairo, so GDK need not set up GL as it opens the display. Without it GDK loads
// no GL driver: a test process starts sooner, and LeakSanitizer sees nothing of Mesa's EGL, which
// loads a driver and unloads it again, so that what it leaks meanwhile has frames no report can
// name and no suppression can match. Any other GDK_DEBUG flag is kept.
void open_displays_without_gl() {
  constexpr std::string_view kNoGl = "gl-disable";
  const char* set = std::getenv("GDK_DEBUG");
  std::string flags = set != nullptr ? set : "";
  if (flags.find(kNoGl) != std::string::npos) return;
  if (!flags.empty()) flags += ':';
  flags += kNoGl;
  ::setenv("GDK_DEBUG", flags.c_str(), 1);
}

class GuiEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
      detail::ReadyChild xvfb =
          detail::spawn_and_wait_for_line({"Xvfb", "-displayfd", "{fd}", "-screen", "0",
                                           "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                          3, std::chrono::seconds(20));
      xvfb_pid_ = xvfb.pid;
      ::setenv("DISPLAY", (":" + xvfb.line).c_str(), 1);
    }
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GSK_RENDERER", "cairo", 1);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    open_displays_without_gl();
    static std::once_flag writer_installed;
    std::call_once(writer_installed, [] { g_log_set_writer_func(write_log, nullptr, nullptr); });
    if (!open_display_patiently()) {
      std::fprintf(stderr, "GTK cannot open the display %s\n", std::getenv("DISPLAY"));
      std::_Exit(1);
    }
    adw_init();
    qor_core::install_glib_posters();
  }

  void TearDown() override {
    if (xvfb_pid_ <= 0) return;
    // Close our connection first: GDK ends the process when its server goes away under it.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
    detail::end_child(xvfb_pid_);
    xvfb_pid_ = -1;
  }

 private:
  pid_t xvfb_pid_ = -1;
};

}  // namespace

testing::Environment* make_gui_environment() { return new GuiEnvironment; }

// fontconfig keeps its configuration for the life of the process and never frees it; under
// LeakSanitizer (QOR_SANITIZE=ON) that would fail every gui program at exit.
// scripts/sanitizers/leak.supp holds the same for the programs the end-to-end tests start.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// What shared libraries allocate in their constructors is theirs for the life of the process;
// GLib's first quark table, for one, is dropped on purpose once a program interns more than 2048
// names (per-widget CSS classes do), which LeakSanitizer would report at exit. So leak checking is
// off from before the libraries initialise until the program's own first constructor. Present
// only in sanitized builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));
namespace {
void ignore_library_initialisation() {
  if (__lsan_disable != nullptr) __lsan_disable();
}
__attribute__((constructor(101))) void check_leaks_from_here() {
  if (__lsan_enable != nullptr) __lsan_enable();
}
}  // namespace
// Runs before any shared library's constructor (executables only).
__attribute__((section(".preinit_array"), used)) void (*const qor_ignore_library_initialisation)() =
    &ignore_library_initialisation;

LeaksUnchecked::LeaksUnchecked() {
  if (__lsan_disable != nullptr) __lsan_disable();
}
LeaksUnchecked::~LeaksUnchecked() {
  if (__lsan_enable != nullptr) __lsan_enable();
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

ExpectCritical::ExpectCritical(std::string text) : text_(std::move(text)) {
  const std::lock_guard<std::mutex> hold(CriticalWatch::lock());
  outer_ = CriticalWatch::innermost();
  CriticalWatch::innermost() = this;
}

ExpectCritical::~ExpectCritical() {
  int seen = 0;
  {
    const std::lock_guard<std::mutex> hold(CriticalWatch::lock());
    for (ExpectCritical** at = &CriticalWatch::innermost(); *at != nullptr; at = &(*at)->outer_) {
      if (*at == this) {
        *at = outer_;
        break;
      }
    }
    seen = seen_;
  }
  if (seen == 0) ADD_FAILURE() << "expected a critical containing \"" << text_ << "\"";
}

int ExpectCritical::seen() const {
  const std::lock_guard<std::mutex> hold(CriticalWatch::lock());
  return seen_;
}

RecordWarnings::RecordWarnings() {
  const std::lock_guard<std::mutex> hold(CriticalWatch::lock());
  outer_ = CriticalWatch::recorder();
  CriticalWatch::recorder() = this;
}

RecordWarnings::~RecordWarnings() {
  const std::lock_guard<std::mutex> hold(CriticalWatch::lock());
  for (RecordWarnings** at = &CriticalWatch::recorder(); *at != nullptr; at = &(*at)->outer_) {
    if (*at == this) {
      *at = outer_;
      break;
    }
  }
}

std::vector<std::string> RecordWarnings::lines() const {
  const std::lock_guard<std::mutex> hold(CriticalWatch::lock());
  return lines_;
}

}  // namespace qor_testing
