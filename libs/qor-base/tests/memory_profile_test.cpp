/*
 * Tests the memory profile, which collects readings of the process's resident memory and sums them
 * up in one line. Starting it may launch a sampler thread that calls a reader function at an
 * interval; the summary adds a final reading and gives the minimum, maximum, average and end. The
 * tests replace the reader with scripted ones, so the expected figures can be worked out by hand.
 * The reader must be in place before the profile is started.
 */
#include "qor/memory_profile.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qor_testing/scoped_env.hpp"

namespace qor::memory_profile_test {
namespace {

using qor_testing::ScopedEnv;

TEST(ResidentFromStatm, TakesTheSecondFieldInPages) {
  // The second field counts pages, so 12 becomes 12 * 4096 = 49152 bytes. An empty reading stands
  // for failure and differs from a valid reading of zero. 4503599627370496 is 2^52, and times 2^12
  // it gives 2^64, just too much for 64 bits.
  const std::pair<std::string_view, MemoryReading> cases[] = {
      {"100 12 3 4 0 5 0\n", {true, 12 * 4096}},
      {"100 +12 3", {true, 12 * 4096}},
      {"  100\t\n12  ", {true, 12 * 4096}},
      {"100 0", {true, 0}},
      {"100 -12 3", {}},
      {"100 12a 3", {}},
      {"100 + 3", {}},
      {"100", {}},
      {"100\n", {}},
      {"", {}},
      {"100 4503599627370496", {}},  // pages times page size beyond 64 bits
  };
  for (const auto& [statm, reading] : cases) {
    EXPECT_EQ(resident_from_statm(statm, 4096), reading) << '"' << statm << '"';
  }
}

TEST(ResidentMemory, ReadsThisProcess) {
  const MemoryReading reading = resident_memory_bytes();
  EXPECT_TRUE(reading.ok);
  EXPECT_GT(reading.bytes, 0u);
}

// Each case starts with no sampler and ends with the sampler thread gone.
class MemoryProfile : public testing::Test {
 protected:
  // Resetting on both sides keeps a case independent of state left behind by tests outside this
  // fixture.
  void SetUp() override { reset_memory_profile_for_tests(); }
  void TearDown() override { reset_memory_profile_for_tests(); }
};

// Atomic, because the sampler thread counts here while the test thread reads.
std::atomic<int> scripted_calls{0};
MemoryReading scripted_start_then_fail() {
  // fetch_add returns the old count, so only the first call sees 0 and gives 2 MB; later ones
  // fail.
  return scripted_calls.fetch_add(1) == 0 ? MemoryReading{true, 2'000'000} : MemoryReading{};
}
MemoryReading always_fail() { return {}; }
// Grows by 1 MB per call: 1 MB, 2 MB, 3 MB, ...
MemoryReading growing() {
  return {true, static_cast<std::uint64_t>(scripted_calls.fetch_add(1) + 1) * 1'000'000};
}

// The sampler's own samples never happen within an hour-long interval.
void use_reader(MemoryReading (*read)(),
                std::chrono::milliseconds interval = std::chrono::hours(1)) {
  // The count restarts before the reader is put in place, so the first reading of a new profile is
  // call 0.
  scripted_calls = 0;
  set_memory_sampler_for_tests({read, interval});
}

TEST_F(MemoryProfile, StartsTheSamplerOnlyForExactlyOne) {
  for (const char* value : {"01", " 1", "1 ", "true", ""}) {
    ScopedEnv env("QOR_MEMORY_PROFILE", value);
    start_memory_profile("app", std::nullopt);
    // No summary at all is the sign that no sampler was started.
    EXPECT_EQ(memory_profile_summary({true, 1}), std::nullopt) << '"' << value << '"';
  }
  {
    ScopedEnv env("QOR_MEMORY_PROFILE", std::nullopt);
    start_memory_profile("app", std::nullopt);
    EXPECT_EQ(memory_profile_summary({true, 1}), std::nullopt);
  }
  ScopedEnv env("QOR_MEMORY_PROFILE", "1");
  // The refused starts above must not stand in the way of this one.
  start_memory_profile("app", std::nullopt);
  EXPECT_NE(memory_profile_summary({true, 1}), std::nullopt);
}

TEST_F(MemoryProfile, CountsTheStartAndFinalReadingsOnce) {
  use_reader(scripted_start_then_fail);
  ScopedEnv env("QOR_MEMORY_PROFILE", "1");
  start_memory_profile("app", "1.2");
  const std::string expected =
      "Memory profile: min 2.00 MB, max 5.00 MB, avg 3.50 MB, end 5.00 MB (2 samples; 1s interval)";
  // The start reading of 2 MB and the final 5 MB average to 3.5 MB. A megabyte is 1,000,000 bytes
  // here, and the text says 1s whatever interval the test has set.
  EXPECT_EQ(memory_profile_summary({true, 5'000'000}), expected);
  // A second call does not add its reading again.
  EXPECT_EQ(memory_profile_summary({true, 9'000'000}), expected);
}

TEST_F(MemoryProfile, SaysUnknownForWhatWasNeverMeasured) {
  use_reader(always_fail);
  ScopedEnv env("QOR_MEMORY_PROFILE", "1");
  start_memory_profile("app", std::nullopt);
  // The start reading failed and so does the final one, so no sample is counted and no figure is
  // known.
  EXPECT_EQ(memory_profile_summary({}),
            "Memory profile: min unknown MB, max unknown MB, avg unknown MB, end unknown MB "
            "(0 samples; 1s interval)");
}

TEST_F(MemoryProfile, AFailedFinalReadingLeavesTheCountersAlone) {
  use_reader(scripted_start_then_fail);
  ScopedEnv env("QOR_MEMORY_PROFILE", "1");
  start_memory_profile("app", std::nullopt);
  // Only the start reading counts, so it is minimum, maximum and average at once, while the end
  // stays unknown.
  EXPECT_EQ(memory_profile_summary({}),
            "Memory profile: min 2.00 MB, max 2.00 MB, avg 2.00 MB, end unknown MB "
            "(1 samples; 1s interval)");
}

TEST_F(MemoryProfile, SamplesOnItsOwnThreadUntilTheSummary) {
  use_reader(growing, std::chrono::milliseconds(1));
  ScopedEnv env("QOR_MEMORY_PROFILE", "1");
  start_memory_profile("app", std::nullopt);
  while (scripted_calls.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The final reading is smaller than any the reader gives, so it must show up as both the minimum
  // and the end.
  const std::optional<std::string> summary = memory_profile_summary({true, 500'000});
  // No reading happens once the summary has taken the final one.
  const int calls = scripted_calls.load();
  // After the reset the sampler thread is gone, so an unchanged count shows that it took no
  // reading after the summary.
  reset_memory_profile_for_tests();
  EXPECT_EQ(scripted_calls.load(), calls);
  // Readings were 1 MB .. `calls` MB, then the final 0.5 MB.
  const std::uint64_t sum =
      static_cast<std::uint64_t>(calls) * (calls + 1) / 2 * 1'000'000 + 500'000;
  // The sum is divided as an integer before the conversion to MB. With 5 calls that is 15,500,000
  // / 6 = 2,583,333 bytes, shown as 2.58 MB.
  const double average = static_cast<double>(sum / static_cast<std::uint64_t>(calls + 1)) / 1e6;
  EXPECT_EQ(summary, fmt::format("Memory profile: min 0.50 MB, max {}.00 MB, avg {:.2f} MB, "
                                 "end 0.50 MB ({} samples; 1s interval)",
                                 calls, average, calls + 1));
}

TEST_F(MemoryProfile, RecordsNameVersionAndStart) {
  // The variable is unset, so the name, version and start time must be recorded even when no
  // sampling takes place.
  ScopedEnv env("QOR_MEMORY_PROFILE", std::nullopt);
  const auto before = std::chrono::steady_clock::now();
  start_memory_profile("Notes", "0.5.0");
  const MemoryProfileInfo info = memory_profile_info();
  EXPECT_EQ(info.name, "Notes");
  EXPECT_EQ(info.version, "0.5.0");
  ASSERT_TRUE(info.started_at.has_value());
  EXPECT_GE(*info.started_at, before);
}

}  // namespace
}  // namespace qor::memory_profile_test
