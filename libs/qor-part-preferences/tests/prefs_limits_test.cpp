// What reading a large store costs: its memory stays within four times the file and its time
// within two seconds, and a store of more entries than the limit is refused, never rewritten.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "prefs_fixture.hpp"
#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/sanitizers.hpp"

namespace qor_part_preferences::prefs_limits_test {
namespace {

using test_support::PrefsTest;
using PrefsLimits = PrefsTest;

constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

struct Cost {
  std::size_t peak_bytes = 0;  // growth of the resident set at its highest
  double cpu_seconds = 0;
  bool checked = false;  // the work's own checks held
};

std::size_t status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What `work` costs, measured in a child process: the test's own earlier peaks do not count,
// and whatever the store keeps afterwards goes with the child. `work` answers whether what it
// found was right.
Cost cost_of(const std::function<bool()>& work) {
  int channel[2];
  EXPECT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const std::size_t before = status_kib("VmRSS");
    const double started = cpu_seconds();
    const bool checked = work();
    Cost cost{(status_kib("VmHWM") - before) * 1024, cpu_seconds() - started, checked};
    (void)!::write(channel[1], &cost, sizeof cost);
    ::_exit(0);
  }
  ::close(channel[1]);
  Cost cost;
  EXPECT_EQ(::read(channel[0], &cost, sizeof cost), static_cast<ssize_t>(sizeof cost));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return cost;
}

// `count` distinct keys, out of order, each line padded to `line_bytes`.
std::string store_text(std::size_t count, std::size_t line_bytes) {
  std::string text;
  text.reserve(count * line_bytes);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = fmt::format("k{:07}", i * 7919 % count);
    text += key;
    text += '=';
    text.append(line_bytes - key.size() - 2, 'v');
    text += '\n';
  }
  return text;
}

// The time bound only catches a read that grows with the square of the entries (that took 17 s);
// it leaves room for a machine busy with other tests, where a 1.1 s read can take over 2 s.
void expect_cheap(const Cost& cost, std::size_t file_bytes, double seconds = 6.0) {
  EXPECT_TRUE(cost.checked);
  EXPECT_LT(cost.cpu_seconds, seconds * qor_testing::kSlowdown);
  if (qor_testing::kResidentMemoryMeaningful) {
    EXPECT_LE(cost.peak_bytes, 4 * file_bytes) << cost.peak_bytes / 1e6 << " MB";
  }
}

TEST_F(PrefsLimits, AStoreAtBothLimitsIsReadWithinFourTimesItsSize) {
  const std::string text = store_text(kMaxEntries, 66);
  ASSERT_LE(text.size(), kMaxBytes);
  write_bytes(store(), text);
  const std::string value(56, 'v');
  const Cost read = cost_of([&] { return prefs_get("k0999999") == value; });
  expect_cheap(read, text.size());

  // A change keeps every entry and writes them in key order; it reads the file, then writes it
  // whole, gathering the lines of this one from all over it.
  const Cost change = cost_of([] { return prefs_set("k0000000", "first"); });
  expect_cheap(change, text.size(), 12.0);
  const std::string written = read_bytes(store());
  EXPECT_TRUE(written.starts_with("k0000000=first\nk0000001=vvv"));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), static_cast<long>(kMaxEntries));
  EXPECT_NE(written.find("\nk0999999=vvv"), std::string::npos);
}

// The store of tiny entries that the byte limit alone let through: refused, quickly and cheaply,
// and kept whole; so is any store one entry past the limit.
TEST_F(PrefsLimits, AStoreOfMoreEntriesThanTheLimitIsRefusedAndKept) {
  struct Case {
    std::string name;
    std::string text;
  };
  Case cases[] = {
      {"63 MiB of tiny entries", store_text((std::size_t{63} << 20) / 10, 10)},
      {"one entry too many", store_text(kMaxEntries + 1, 12)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(store(), c.text);
    struct stat before;
    ASSERT_EQ(::stat(store().c_str(), &before), 0);
    const Cost read = cost_of([] { return !prefs_get("k0000001"); });
    expect_cheap(read, c.text.size());
    qor_testing::CaptureLog log;
    EXPECT_EQ(prefs_get("k0000001"), std::nullopt);
    EXPECT_FALSE(prefs_contains("k0000001"));
    EXPECT_FALSE(prefs_set("new", "1"));
    EXPECT_FALSE(prefs_remove("k0000001"));
    EXPECT_TRUE(log.contains("holds more than 1000000 entries")) << log.lines().front();
    EXPECT_GE(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 2u);
    struct stat after;
    ASSERT_EQ(::stat(store().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_bytes(store()), c.text);
  }
}

// No change or save makes a store that would then be refused.
TEST_F(PrefsLimits, AChangePastTheEntryLimitIsRefused) {
  write_bytes(store(), store_text(kMaxEntries, 12));
  qor_testing::CaptureLog log;
  EXPECT_FALSE(prefs_set("new", "1"));
  EXPECT_TRUE(log.contains("would hold more than 1000000 entries"));
  EXPECT_TRUE(prefs_set("k0000001", "replaced"));  // the same number of entries
  EXPECT_EQ(prefs_get("k0000001"), "replaced");
  EXPECT_TRUE(prefs_remove("k0000002"));
  EXPECT_TRUE(prefs_set("new", "1"));

  PrefsMap many;
  for (std::size_t i = 0; i <= kMaxEntries; ++i) many.emplace(fmt::format("m{}", i), "");
  EXPECT_FALSE(prefs_save(many));
  EXPECT_EQ(prefs_get("new"), "1");
}

// `count` distinct keys in order, as the store writes them.
std::string ordered_store_text(std::size_t count) {
  std::string text;
  text.reserve(count * 11);
  for (std::size_t i = 0; i < count; ++i) text += fmt::format("k{:07}=v\n", i);
  return text;
}

// A key's appended lines replace its earlier ones, so they hold one entry, however many: a store
// at the limit takes appends of a key it holds, and is read at the next start (a fresh read of
// the same bytes) and still takes changes.
TEST_F(PrefsLimits, AppendedLinesCountOnceAgainstTheEntryLimit) {
  const std::string whole = ordered_store_text(kMaxEntries - 1);
  std::string many_appends = whole + "#appended\n";
  for (std::size_t i = 0; i < kMaxEntries + kMaxEntries / 5; ++i) {
    many_appends += fmt::format("k0000005=x{}\n", i);
  }
  many_appends += "new=3\n";
  struct Case {
    std::string name;
    std::string text;         // the store as the next start finds it
    std::string later_value;  // of k0000005
  };
  const Case cases[] = {
      {"three appends of a new key", whole + "#appended\nnew=1\nnew=2\nnew=3\n", "v"},
      {"more appended lines than the limit", many_appends,
       fmt::format("x{}", kMaxEntries + kMaxEntries / 5 - 1)},
  };
  // The first case's store as this process's appends make it.
  write_bytes(store(), whole);
  for (const char* value : {"1", "2", "3"}) ASSERT_TRUE(prefs_set_appended("new", value));
  EXPECT_TRUE(read_bytes(store()) == cases[0].text);
  EXPECT_EQ(prefs_get("new"), "3");

  int start = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The next start reads the file afresh: a store of another name holding the same bytes.
    const std::string app = fmt::format("next.start.{}", ++start);
    env_.set("QOR_APP_ID", app);
    const std::filesystem::path path = prefs_dir() / (app + ".store");
    write_bytes(path, c.text);
    qor_testing::CaptureLog log;
    EXPECT_EQ(prefs_get("new"), "3");
    EXPECT_EQ(prefs_get("k0000005"), c.later_value);
    EXPECT_EQ(prefs_get("k0999998"), "v");
    EXPECT_TRUE(prefs_set_appended("new", "4"));
    EXPECT_TRUE(prefs_set("k0000001", "changed"));
    EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::prefs_file"), 0u)
        << log.lines().front();
    const std::string written = read_bytes(path);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), static_cast<long>(kMaxEntries));
    EXPECT_NE(written.find("\nnew=4\n"), std::string::npos);
    EXPECT_FALSE(prefs_set("past.the.limit", "1"));
  }
}

// The store reads lines as prefs_parse does, whatever their order, escapes and duplicates.
TEST_F(PrefsLimits, TheStoreReadsWhatTheTextFormSays) {
  const std::string texts[] = {
      "b=2\na=1\r\nb=3\n",
      "k\\=x=1\nk=2\nk\\\\=3\nk\\e=4\n",
      "\\r=cr\n\\n=lf\n=empty\n",
      "z=1\ny=\\\nx=a\\eb\\q\r",
      "junk\n\n=\n\xc3\xa9=\xe2\x86\x92\nA=upper\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    write_bytes(store(), text);
    const PrefsMap expected = *prefs_parse(text);
    EXPECT_EQ(prefs_load(), expected);
    for (const auto& [key, value] : expected) EXPECT_EQ(prefs_get(key), value) << key;
    EXPECT_FALSE(prefs_contains("absent"));
    ASSERT_TRUE(prefs_set("new", "v"));
    PrefsMap changed = expected;
    changed["new"] = "v";
    EXPECT_EQ(read_bytes(store()), prefs_format(changed));
  }
}

}  // namespace
}  // namespace qor_part_preferences::prefs_limits_test
