// The core side of in-process conformance tests.
#include "qor_core/conformance.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "qor/link_table.hpp"
#include "qor/panic.hpp"
#include "qor/text.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_core {
namespace {

thread_local constinit qor::ThreadSlot<qor::BorrowCell<ConformanceState>> conformance_slot{
    "conformance"};

qor::BorrowCell<ConformanceState>& conformance_state() {
  return record_beside_tree(conformance_slot);
}

// Completes with false at its first poll.
class FailedBody final : public qor::LocalFuture<bool> {
 public:
  // Lets a test without a body report failure through the same future a real body would return.
  qor::Poll<bool> poll(const qor::Waker&) override { return false; }
};

// The name is set after fill has run, so it comes from the registration's path even if fill wrote
// one.
ConformanceTest build_record(const ConformanceRegistration& registration) {
  ConformanceTest test;
  registration.fill(test);
  test.name = conformance_test_name(registration.path);
  return test;
}

}  // namespace

// Keeps the part after the last "::", trims it and turns underscores into dashes:
// "suite::text::wraps_long_lines" becomes "wraps-long-lines". A path without "::" is used whole.
std::string conformance_test_name(std::string_view path) {
  const std::size_t separator = path.rfind("::");
  std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 2);
  std::string name(qor::trim_ws(last));
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

void add_conformance_registration(ConformanceRegistration registration) {
  conformance_state().borrow_mut()->registrations.push_back(registration);
}

// Lists the link table's records first, then those added at run time, and builds a test from each.
// The sort is stable, so tests with equal names keep that order.
std::vector<ConformanceTest> conformance_entries() {
  std::vector<ConformanceRegistration> registrations;
  for (const ConformanceRegistration& registration :
       qor::LinkTable<ConformanceRegistration>::records()) {
    registrations.push_back(registration);
  }
  // Copied so that no borrow is held while the fill functions run further down.
  const std::vector<ConformanceRegistration> run_time = conformance_state().borrow()->registrations;
  for (const ConformanceRegistration& registration : run_time) {
    // Two registrations count as the same when they share a fill function, whatever their paths.
    // The list grows as the loop runs, so repeats among the run-time ones are dropped too.
    const bool listed = std::any_of(registrations.begin(), registrations.end(),
                                    [&](const auto& r) { return r.fill == registration.fill; });
    if (!listed) registrations.push_back(registration);
  }
  std::vector<ConformanceTest> tests;
  tests.reserve(registrations.size());
  for (const ConformanceRegistration& registration : registrations) {
    tests.push_back(build_record(registration));
  }
  std::stable_sort(tests.begin(), tests.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return tests;
}

// Goes through the link table and compares names after conversion, so "a::first_run" and
// "b::first_run" clash as "first-run". Returns a message for the first clash, or nothing when the
// names are distinct.
std::optional<std::string> conformance_tests() {
  std::set<std::string> names;
  for (const ConformanceRegistration& registration :
       qor::LinkTable<ConformanceRegistration>::records()) {
    std::string name = conformance_test_name(registration.path);
    if (!names.insert(name).second) {
      return "duplicate conformance test name " + name + "; rename one before running";
    }
  }
  return std::nullopt;
}

void set_test_host(qor::SharedFn<void()> host) {
  // Declared before the borrow, so the old host is destroyed after the borrow ends.
  qor::SharedFn<void()> previous;
  auto state = conformance_state().borrow_mut();
  previous = std::exchange(state->test_host, std::move(host));
}

void remove_test_host(const qor::SharedFn<void()>& host) {
  qor::SharedFn<void()> previous;
  auto state = conformance_state().borrow_mut();
  // Clears the host only if it is still the installed one, so a late removal by an earlier host
  // leaves its successor in place.
  if (state->test_host == host) previous = std::exchange(state->test_host, nullptr);
}

// Makes the test current, clears the failure and panic texts of the one before, then calls the
// host. Returns false when no host is installed; the test has become current even so.
bool run_conformance_record(ConformanceTest test) {
  std::optional<ConformanceTest> previous;
  qor::SharedFn<void()> host;
  {
    auto state = conformance_state().borrow_mut();
    previous = std::exchange(state->current, std::move(test));
    state->last_failure.reset();
    state->page_panic.reset();
    host = state->test_host;
  }
  // The replaced test is destroyed with no borrow held and before the host runs. The host is also
  // called outside the borrow, since current_test_view() needs to borrow the same state.
  previous.reset();
  if (!host) return false;
  (*host)();
  return true;
}

// Calls the host with no current test, so current_test_view() gives it null. Failure and panic
// texts are left alone and can still be taken afterwards.
void end_conformance_record() {
  std::optional<ConformanceTest> previous;
  qor::SharedFn<void()> host;
  {
    auto state = conformance_state().borrow_mut();
    previous = std::exchange(state->current, std::nullopt);
    host = state->test_host;
  }
  previous.reset();
  if (host) (*host)();
}

ConformanceView current_test_view() {
  auto state = conformance_state().borrow();
  return state->current ? state->current->view : nullptr;
}

void set_page_panic(std::string text) {
  conformance_state().borrow_mut()->page_panic = std::move(text);
}

// Reading clears the text, so a second call returns nothing until another panic is set.
std::optional<std::string> take_page_panic() {
  return std::exchange(conformance_state().borrow_mut()->page_panic, std::nullopt);
}

void set_conformance_failure(std::string text) {
  conformance_state().borrow_mut()->last_failure = std::move(text);
}

std::optional<std::string> take_conformance_failure() {
  return std::exchange(conformance_state().borrow_mut()->last_failure, std::nullopt);
}

// An engaged list means capture is on; the capture functions below test just that. Switching on
// while already on starts again with empty lists, and switching off discards what was recorded.
void set_conformance_capture(bool on) {
  auto state = conformance_state().borrow_mut();
  if (on) {
    state->captured_urls.emplace();
    state->captured_items.emplace();
  } else {
    state->captured_urls.reset();
    state->captured_items.reset();
  }
}

// Returns a copy. An empty result means either that capture is off or that nothing was recorded.
std::vector<std::string> captured_urls() {
  return conformance_state().borrow()->captured_urls.value_or(std::vector<std::string>());
}

std::vector<std::string> captured_items() {
  return conformance_state().borrow()->captured_items.value_or(std::vector<std::string>());
}

// Returns true when the URL was recorded and false when capture is off.
bool capture_opened_url(std::string_view url) {
  auto state = conformance_state().borrow_mut();
  std::optional<std::vector<std::string>>& captured = state->captured_urls;
  if (!captured) return false;
  captured->emplace_back(url);
  return true;
}

bool capture_announcement(std::string_view text) {
  auto state = conformance_state().borrow_mut();
  std::optional<std::vector<std::string>>& captured = state->captured_items;
  if (!captured) return false;
  captured->emplace_back(text);
  return true;
}

// A requirement without a probe does not count as unsupported. Probing stops at the first
// unsupported one, so the probes after it are not run.
std::optional<std::string> first_unsupported_requirement(const ConformanceTest& test) {
  for (const ConformanceRequirement& requirement : test.requirements) {
    if (requirement.probe && (*requirement.probe)() == SupportLevel::Unsupported) {
      return requirement.label;
    }
  }
  return std::nullopt;
}

qor::BoxedFuture<bool> test_body(const ConformanceTest& test,
                                 std::shared_ptr<ConformanceRunContext> context) {
  // The context moves into the body when there is one; otherwise this reference is released before
  // the failing future is returned.
  if (test.body) return (*test.body)(std::move(context));
  context.reset();
  return std::make_unique<FailedBody>();
}

// The observer must not be null: it is called unchecked, here and in send_conformance_signal().
void send_conformance_message(const ConformanceObserver& observer, std::string_view text) {
  (*observer)(ConformanceMessage{12, std::string(text)});
}

void send_conformance_signal(const ConformanceObserver& observer) {
  (*observer)(ConformanceMessage{10, std::nullopt});
}

std::string conformance_panic_text(std::exception_ptr error) {
  return qor::panic_text(std::move(error), "a panic with no message");
}

}  // namespace qor_core
