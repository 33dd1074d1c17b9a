#pragma once
// In-process conformance tests on the core side: registrations turned into named records, the
// state of the running test, and the capture of URLs the application opens meanwhile. Main
// thread.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_core/conformance_records.hpp"

namespace qor_core {

// A registration's name: the path after its last "::", trimmed, "_" written "-".
std::string conformance_test_name(std::string_view path);
// Adds a run-time registration (a function already listed is not added twice).
void add_conformance_registration(ConformanceRegistration registration);
// The link-time registrations, then the run-time ones, filled and sorted by name.
std::vector<ConformanceTest> conformance_entries();
// "duplicate conformance test name {}; rename one before running" for the first duplicate among
// the link-time registrations.
std::optional<std::string> conformance_tests();

void set_test_host(qor::SharedFn<void()> host);
// Removes `host` when it is the installed one (a host that goes leaves a newer one alone).
void remove_test_host(const qor::SharedFn<void()>& host);
// Makes the record current, forgets the last page panic and calls the test host; false when none
// is installed.
bool run_conformance_record(ConformanceTest test);
// No test is current any more; the host, if any, shows its own content again.
void end_conformance_record();
// The view of the current test; empty when no test is current or it has no view.
ConformanceView current_test_view();
// Notes the text of a panic the test host contained while building the current test's view.
void set_page_panic(std::string text);
// Takes (and clears) that text.
std::optional<std::string> take_page_panic();
void set_conformance_failure(std::string text);
std::optional<std::string> take_conformance_failure();

void set_conformance_capture(bool on);
std::vector<std::string> captured_urls();
// The announcements made while capture is on.
std::vector<std::string> captured_items();
// Records the URL instead of opening it while capture is on.
bool capture_opened_url(std::string_view url);
// Notes an announcement while capture is on; false (nothing noted) otherwise.
bool capture_announcement(std::string_view text);

std::optional<std::string> first_unsupported_requirement(const ConformanceTest& test);
// The test's task, or one that completes with false when it has no body.
qor::BoxedFuture<bool> test_body(const ConformanceTest& test,
                                 std::shared_ptr<ConformanceRunContext> context);

struct ConformanceMessage {
  std::uint8_t kind = 0;  // 12: text, 10: signal
  std::optional<std::string> text;
  friend bool operator==(const ConformanceMessage&, const ConformanceMessage&) = default;
};
using ConformanceObserver = qor::SharedFn<void(ConformanceMessage)>;
void send_conformance_message(const ConformanceObserver& observer, std::string_view text);
void send_conformance_signal(const ConformanceObserver& observer);

// The text of a caught panic, or "a panic with no message".
std::string conformance_panic_text(std::exception_ptr error);

}  // namespace qor_core
