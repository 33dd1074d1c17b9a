// Conformance registrations, duplicate names and the state of the running test.
#include "qor_core/conformance.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "qor/link_table.hpp"
#include "qor/panic.hpp"
#include "qor_testing/headless_app.hpp"

namespace conformance_test {
namespace {

void fill_plain(qor_core::ConformanceTest&) {}
void fill_other(qor_core::ConformanceTest&) {}
void fill_with_requirements(qor_core::ConformanceTest& test) {
  using qor_core::SupportLevel;
  // Each requirement pairs a name with a function that gives the support level when asked. The
  // order matters: "tray" stands before "badge", so it is the first unsupported one.
  const auto answer = [](SupportLevel level) {
    return qor::share_fn<SupportLevel()>([level] { return level; });
  };
  test.requirements = {{"canvas", answer(SupportLevel::SupportedWithLimits)},
                       {"tray", answer(SupportLevel::Unsupported)},
                       {"badge", answer(SupportLevel::Unsupported)}};
}

// Different modules, but the same last path part, so both get the name opens-the-list.
constexpr qor_core::ConformanceRegistration kLinked[] = {
    {fill_plain, "app::tests::opens_the_list"},
    {fill_other, "other::module::opens_the_list"},
};
std::span<const qor_core::ConformanceRegistration> linked() { return kLinked; }

TEST(ConformanceNames, LastPathPartTrimmedWithHyphens) {
  // Only the part after the last "::" counts; its blanks are trimmed and its underscores become
  // hyphens.
  EXPECT_EQ(qor_core::conformance_test_name("app::deep::mod:: adds_an_item "), "adds-an-item");
  EXPECT_EQ(qor_core::conformance_test_name("plain_name"), "plain-name");
}

class Conformance : public qor_testing::HeadlessApp {};

TEST_F(Conformance, EntriesAreSortedAndDuplicateNamesReported) {
  qor::LinkTable<qor_core::ConformanceRegistration>::install({linked});
  qor_core::add_conformance_registration({fill_with_requirements, "app::a_first"});
  // fill_plain is already in the linked table, so this registration is left out even though its
  // name is new: the function identifies a test, not the path.
  qor_core::add_conformance_registration({fill_plain, "app::listed_already"});
  std::vector<std::string> names;
  for (const auto& test : qor_core::conformance_entries()) names.push_back(test.name);
  // a-first was added last but comes first, because the entries are sorted by name. Both
  // duplicates stay in the list.
  EXPECT_EQ(names, (std::vector<std::string>{"a-first", "opens-the-list", "opens-the-list"}));
  // With a duplicate name the call answers with this message instead of the tests.
  EXPECT_EQ(qor_core::conformance_tests(),
            "duplicate conformance test name opens-the-list; rename one before running");
}

TEST_F(Conformance, RunningRecordsTheTestEvenWithoutAHost) {
  qor_core::ConformanceTest test;
  fill_with_requirements(test);
  // "canvas" is passed over, since support with limits still counts as supported.
  EXPECT_EQ(qor_core::first_unsupported_requirement(test), "tray");
  qor_core::set_conformance_failure("old");
  // With no host the run reports false, but it has already cleared the failure left by an earlier
  // test.
  EXPECT_FALSE(qor_core::run_conformance_record(test));
  EXPECT_EQ(qor_core::take_conformance_failure(), std::nullopt);
  int host_calls = 0;
  qor_core::set_test_host(qor::share_fn<void()>([&] { ++host_calls; }));
  EXPECT_TRUE(qor_core::run_conformance_record(test));
  qor_core::end_conformance_record();
  // Two host calls in total, read after the run and its end.
  EXPECT_EQ(host_calls, 2);
}

TEST_F(Conformance, ATestWithoutBodyCompletesWithFalse) {
  qor_core::ConformanceTest test;
  auto body = qor_core::test_body(test, nullptr);
  // Ready with false on the first poll; an empty optional would mean that it is still waiting. The
  // waker can do nothing, as no second poll is needed.
  EXPECT_EQ(body->poll(qor::Waker(1, [](std::uint64_t) {})), std::optional<bool>(false));
}

TEST_F(Conformance, MessagesAndPanicTexts) {
  std::vector<qor_core::ConformanceMessage> seen;
  auto observer = qor::share_fn<void(qor_core::ConformanceMessage)>(
      [&](qor_core::ConformanceMessage message) { seen.push_back(std::move(message)); });
  qor_core::send_conformance_message(observer, "step 1");
  qor_core::send_conformance_signal(observer);
  // A message has code 12 and carries its text; a signal has code 10 and no text.
  EXPECT_EQ(seen, (std::vector<qor_core::ConformanceMessage>{{12, "step 1"}, {10, std::nullopt}}));
  EXPECT_EQ(qor_core::conformance_panic_text(std::make_exception_ptr(qor::Panic("boom"))), "boom");
  // The thrown value is an int rather than a Panic, so there is no text to take and the fixed
  // wording is used.
  EXPECT_EQ(qor_core::conformance_panic_text(std::make_exception_ptr(7)),
            "a panic with no message");
}

}  // namespace
}  // namespace conformance_test
