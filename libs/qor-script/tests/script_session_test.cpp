/*
 * Drives a ScriptSession with raw bytes and compares the text it writes back, line by line. Bytes
 * enter through feed(), which cuts them into lines, parses a request from a line, compares its
 * token and passes the step to the host; finish() handles what is left when the input ends. The
 * fake host sends written lines to the fixture and records in a journal the steps and memory
 * watches that reached it, so a test can check both the reply and whether anything ran. A false
 * return from feed() means the connection is over.
 */
#include "server/script_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_session_host.hpp"
#include "qor/text.hpp"

namespace qor_script::script_session_test {
namespace {

using test_support::FakeSessionHost;
using test_support::HostJournal;
using test_support::sample_line;

// Replies are compared as exact text, so the order of the fields and the flags that are false
// belong to what is tested.
constexpr std::string_view kBadToken =
    R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})";
constexpr std::string_view kOk = R"({"ok":true,"retryable":false,"screenshot_unsupported":false})";
constexpr std::string_view kBadInterval =
    R"({"ok":false,"error":"memory_watch interval must be 0 or 100..60000 ms","retryable":false,"screenshot_unsupported":false})";

// The reply expected for a step that the fake host ran: its data is the op's name, so several
// replies to one feed can be told apart.
std::string step_reply(std::string_view op) {
  return std::string(R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":")") +
         std::string(op) + "\"}";
}

// Both parts are pasted in unescaped: the step must already be JSON, and the token must hold no
// quote or backslash, unless a test wants a line that does not parse.
std::string request(std::string_view token, std::string_view step) {
  return std::string(R"({"token":")") + std::string(token) + R"(","step":)" + std::string(step) +
         "}";
}

// The order of the fields matters: host_ is built from journal_, and session_ from host_ and
// pauses_, so the session is declared last and destroyed first. The write callback captures this,
// which ties the host to the fixture object.
class Session : public ::testing::Test {
 protected:
  explicit Session(std::size_t max_line = kMaxRequestLineBytes)
      : host_(journal_,
              [this](std::string_view line) {
                // The text is kept before the result is returned, so a write reported as failed
                // still leaves its line in written_.
                written_.append(line);
                return writable_;
              }),
        session_(std::make_unique<ScriptSession>("secret", host_, max_line, "127.0.0.1", pauses_)) {
  }

  // Splits everything written since the last clear, so one entry is one reply or one memory
  // sample.
  std::vector<std::string> replies() const { return qor::lines(written_); }
  std::vector<std::string> journal() const { return journal_->entries(); }

  std::shared_ptr<HostJournal> journal_ = std::make_shared<HostJournal>();
  std::string written_;
  bool writable_ = true;
  BadTokenPauses pauses_;  // this test's own, not the process's
  FakeSessionHost host_;
  // Held by pointer so that a test can destroy the session early and still read the journal.
  std::unique_ptr<ScriptSession> session_;
};

TEST_F(Session, AnswersEachLineOfAFeedInOrder) {
  // Four lines in one feed: one ended by "\n", one by "\r\n", an empty one, and one with blanks on
  // both sides. The carriage return and the blanks must not spoil the parse.
  const std::string text = request("secret", R"({"op":"wait_idle"})") + "\n" +
                           request("secret", R"({"op":"id_catalog"})") + "\r\n" + "\n" + "  " +
                           request("secret", R"({"op":"wait_idle"})") + " \t\n";
  EXPECT_TRUE(session_->feed(text));
  const auto lines = replies();
  ASSERT_EQ(lines.size(), 4u) << written_;
  EXPECT_EQ(lines[0], step_reply("wait_idle"));
  EXPECT_EQ(lines[1], step_reply("id_catalog"));
  // An empty line is parsed like any other and the connection goes on.
  EXPECT_TRUE(lines[2].starts_with(R"({"ok":false,"error":"bad request: )")) << lines[2];
  EXPECT_EQ(lines[3], step_reply("wait_idle"));
  // Three entries for four replies: the empty line failed to parse and did not reach the host.
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"step wait_idle", "step id_catalog", "step wait_idle"}));
}

TEST_F(Session, ALineSplitAcrossReadsIsAnsweredOnceWhole) {
  const std::string line = request("secret", R"({"op":"wait_idle"})") + "\n";
  // The request is 44 bytes, so this makes 45 calls, and the line is complete only with the last
  // one. The session has to keep the unfinished part between calls.
  for (char byte : line) EXPECT_TRUE(session_->feed(std::string_view(&byte, 1)));
  EXPECT_EQ(replies(), std::vector<std::string>{step_reply("wait_idle")});
}

TEST_F(Session, TokenAndParseFailuresAreAnsweredWithoutRunningTheStep) {
  struct Case {
    std::string line;
    std::string reply_prefix;
  };
  // The near misses are a token one byte short and one that goes on after the right bytes, so
  // comparing just the common part would let them through.
  const std::vector<Case> cases = {
      {request("wrong", R"({"op":"wait_idle"})"), std::string(kBadToken)},
      {request("secre", R"({"op":"wait_idle"})"), std::string(kBadToken)},
      {request("secret\u00e9", R"({"op":"wait_idle"})"), std::string(kBadToken)},
      {request("", R"({"op":"wait_idle"})"), std::string(kBadToken)},
      // The step is parsed before the token is looked at.
      {request("wrong", R"({"op":"no_such_op"})"), R"({"ok":false,"error":"bad request: )"},
      {R"({"token":"secret"})", R"({"ok":false,"error":"bad request: missing field `step`)"},
      {"[1,2,3", R"({"ok":false,"error":"bad request: )"},
  };
  for (const Case& c : cases) {
    written_.clear();
    // All the cases go through the same session, so a true result also shows that the failures
    // before it left the connection open.
    EXPECT_TRUE(session_->feed(c.line + "\n")) << c.line;
    const auto lines = replies();
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_TRUE(lines[0].starts_with(c.reply_prefix)) << c.line << "\n" << lines[0];
    EXPECT_TRUE(lines[0].ends_with(R"(","retryable":false,"screenshot_unsupported":false})"))
        << lines[0];
  }
  // Checked once after the loop: the journal is not cleared between cases, so a step run by any of
  // them would still be there.
  EXPECT_TRUE(journal().empty());
}

// Each wrong token from an address waits twice as long as the one before, from 50 ms up to 2 s,
// on whichever connection it comes; the reply stays the same, the connection stays open, and
// right tokens never wait.
TEST_F(Session, RepeatedBadTokensAreAnsweredEverMoreSlowly) {
  using std::chrono::milliseconds;
  const std::string bad = request("guess", R"({"op":"wait_idle"})") + "\n";
  const std::string good = request("secret", R"({"op":"wait_idle"})") + "\n";
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(session_->feed(bad));
  ASSERT_TRUE(session_->feed(good));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(session_->feed(bad));
  // The right token after the fourth failure adds no pause and does not reset the doubling: the
  // fifth failure waits 800 ms. After 1600 ms the next doubling would be 3200 ms, which the limit
  // cuts to 2000 ms.
  EXPECT_EQ(host_.pauses,
            (std::vector<milliseconds>{milliseconds(50), milliseconds(100), milliseconds(200),
                                       milliseconds(400), milliseconds(800), milliseconds(1600),
                                       milliseconds(2000), milliseconds(2000)}));
  // Nine replies are four failures, the good one at index 4, and four more failures.
  std::vector<std::string> expected(9, std::string(kBadToken));
  expected[4] = step_reply("wait_idle");
  EXPECT_EQ(replies(), expected);

  // A new connection from the same address goes on at the longest pause; another address
  // starts from the shortest.
  host_.pauses.clear();
  // Both new sessions are given the same pauses_, which is where the count per address lives; a
  // session with its own table would start again at 50 ms.
  ScriptSession next("secret", host_, kMaxRequestLineBytes, "127.0.0.1", pauses_);
  ASSERT_TRUE(next.feed(bad));
  ScriptSession other("secret", host_, kMaxRequestLineBytes, "127.0.0.2", pauses_);
  ASSERT_TRUE(other.feed(bad));
  EXPECT_EQ(host_.pauses, (std::vector<milliseconds>{milliseconds(2000), milliseconds(50)}));
}

// A guesser that cycles through loopback addresses ends in one shared record past the table's
// size, and the table stops growing.
TEST(BadTokenPausesTable, AddressesPastTheTableShareOneRecord) {
  using std::chrono::milliseconds;
  BadTokenPauses pauses;
  // Fills the table with different addresses, and as new ones they all get the shortest pause.
  for (std::size_t i = 0; i < kMaxRememberedPeers; ++i) {
    ASSERT_EQ(pauses.next("127.0.1." + std::to_string(i)), milliseconds(50));
  }
  // Three addresses not seen before get 50, 100 and 200 ms, as if they were one address failing
  // three times.
  EXPECT_EQ(pauses.next("127.0.2.1"), milliseconds(50));
  EXPECT_EQ(pauses.next("127.0.2.2"), milliseconds(100));
  EXPECT_EQ(pauses.next("127.0.2.3"), milliseconds(200));
  EXPECT_EQ(pauses.next("127.0.1.0"), milliseconds(100));  // a remembered one keeps its own
}

TEST_F(Session, AnEmptyTokenServerTakesOnlyTheEmptyToken) {
  // An empty expected token does not turn the check off: it is compared like any other, so "x" is
  // refused.
  ScriptSession open_session("", host_);
  EXPECT_TRUE(open_session.feed(request("", R"({"op":"wait_idle"})") + "\n" +
                                request("x", R"({"op":"wait_idle"})") + "\n"));
  EXPECT_EQ(replies(), (std::vector<std::string>{step_reply("wait_idle"), std::string(kBadToken)}));
}

TEST_F(Session, TheArrayFormIsARequestToo) {
  // The elements stand in the order token, step, without field names.
  EXPECT_TRUE(session_->feed(R"(["secret",{"op":"wait_idle"}])"
                             "\n"));
  EXPECT_EQ(replies(), std::vector<std::string>{step_reply("wait_idle")});
}

TEST_F(Session, MemoryWatchIntervalsAreCheckedOnTheServer) {
  struct Case {
    std::string interval;
    std::vector<std::string> lines;  // written for this request, samples included
    std::vector<std::string> journal;
  };
  const std::string sample = qor::trim_ws(sample_line());
  // The cases depend on their order, because one session runs them all and a watch started by one
  // is still running in the next. At 60000 the first sample is the last of the 100 ms watch and
  // the second is the first of the new one, hence "stop" before "watch 60000".
  const std::vector<Case> cases = {
      {"99", {std::string(kBadInterval)}, {}},
      {"60001", {std::string(kBadInterval)}, {}},
      {"0", {std::string(kOk)}, {}},                       // no watch runs: nothing to stop
      {"100", {sample, std::string(kOk)}, {"watch 100"}},  // first sample before the reply
      {"99", {std::string(kBadInterval)}, {}},             // the running watch keeps running
      {"60000", {sample, sample, std::string(kOk)}, {"stop", "watch 60000"}},
      {"0", {sample, std::string(kOk)}, {"stop"}},  // one last sample, then the reply
      {"-1", {}, {}},
  };
  // written_ is cleared for every case but the journal keeps growing, so only the entries after
  // this index belong to the current case.
  std::size_t seen = 0;
  for (const Case& c : cases) {
    written_.clear();
    EXPECT_TRUE(session_->feed(
        request("secret", R"({"op":"memory_watch","interval_ms":)" + c.interval + "}") + "\n"));
    // A negative interval fails in the parser, not in the range check, so the error is a different
    // one and only its start is compared.
    if (c.interval == "-1") {
      EXPECT_TRUE(written_.starts_with(R"({"ok":false,"error":"bad request: )")) << written_;
      continue;
    }
    EXPECT_EQ(replies(), c.lines) << c.interval;
    const auto all = journal();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()),
              c.journal)
        << c.interval;
    seen = all.size();
  }
}

TEST_F(Session, ASamplerThatCannotStartIsAFinalFailure) {
  host_.refuse_watch = true;
  EXPECT_TRUE(
      session_->feed(request("secret", R"({"op":"memory_watch","interval_ms":100})") + "\n"));
  // The first sample is written before the sampler is started, so it comes out even though the
  // start then fails.
  EXPECT_EQ(replies(),
            (std::vector<std::string>{
                qor::trim_ws(sample_line()),
                R"({"ok":false,"error":"memory_watch could not start its sampler: no threads )"
                R"(left","retryable":false,"screenshot_unsupported":false})"}));
  // Nothing runs, so a stop has nothing to do and the connection goes on.
  EXPECT_TRUE(session_->feed(request("secret", R"({"op":"memory_watch","interval_ms":0})") + "\n"));
  // A watch that failed to start must not count as running, or this stop would write a last sample
  // before its reply.
  EXPECT_EQ(replies().back(), kOk);
  EXPECT_EQ(journal(), std::vector<std::string>{"watch 100"});
}

TEST_F(Session, TheEndOfTheSessionStopsItsMemoryWatch) {
  EXPECT_TRUE(
      session_->feed(request("secret", R"({"op":"memory_watch","interval_ms":100})") + "\n"));
  // Finishing and then destroying the session must stop the watch once between them, not twice.
  session_->finish();
  session_.reset();
  EXPECT_EQ(journal(), (std::vector<std::string>{"watch 100", "stop"}));
}

TEST_F(Session, ALastLineWithoutNewlineIsAnsweredAtTheEnd) {
  EXPECT_TRUE(session_->feed(request("secret", R"({"op":"wait_idle"})")));
  // Without a newline the line may still grow, so nothing is answered until finish() says that no
  // more is coming.
  EXPECT_TRUE(written_.empty());
  session_->finish();
  EXPECT_EQ(replies(), std::vector<std::string>{step_reply("wait_idle")});
}

TEST_F(Session, ALineThatIsNotUtf8EndsTheConnectionWithoutAReply) {
  const std::string good = request("secret", R"({"op":"wait_idle"})") + "\n";
  // The line before the bad one is answered and the good line after it is dropped, although all
  // three came in one feed.
  EXPECT_FALSE(session_->feed(good + request("secret", "\"\xff\"") + "\n" + good));
  EXPECT_EQ(replies(), std::vector<std::string>{step_reply("wait_idle")});
  // Finishing afterwards must not answer the line that was left over.
  session_->finish();
  EXPECT_EQ(replies().size(), 1u);
}

TEST_F(Session, AFailedWriteEndsTheConnection) {
  writable_ = false;
  EXPECT_FALSE(session_->feed(request("secret", R"({"op":"wait_idle"})") + "\n" +
                              request("secret", R"({"op":"wait_idle"})") + "\n"));
  // The step runs before its reply is written, so the first one is in the journal; the second
  // request is not run once the write has failed.
  EXPECT_EQ(journal(), std::vector<std::string>{"step wait_idle"});
}

class ShortLines : public Session {
 protected:
  // A cap of 64 bytes leaves room for the 44-byte request and is passed with short inputs.
  ShortLines() : Session(64) {}
};

TEST_F(ShortLines, ALineBeyondTheCapEndsTheConnectionWithoutAReply) {
  const std::string fits = request("secret", R"({"op":"wait_idle"})");
  ASSERT_LE(fits.size(), 64u);
  EXPECT_TRUE(session_->feed(fits + "\n"));
  // Without a "\n" in sight the buffer stops growing at the cap.
  EXPECT_FALSE(session_->feed(std::string(40, ' ') + std::string(40, ' ')));
  session_->finish();
  EXPECT_EQ(replies(), std::vector<std::string>{step_reply("wait_idle")});
}

TEST_F(ShortLines, ATerminatedLineBeyondTheCapIsRefusedToo) {
  // 65 bytes is one more than the cap, and the newline in the same feed does not rescue the line.
  EXPECT_FALSE(session_->feed(std::string(65, ' ') + "\n"));
  EXPECT_TRUE(written_.empty());
}

TEST(ScriptToken, ComparesLengthAndEveryByte) {
  struct Case {
    std::string_view expected;
    std::string_view given;
    bool equal;
  };
  // The differing byte is first, in the middle of nowhere else, or last, and either side may be
  // the shorter. The last row gives its lengths explicitly, since a view made from the bare
  // literal would end at the zero byte and both sides would be "a".
  const Case cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"", "a", false},
      {"a", "", false},
      {"xbc", "abc", false},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_equal(c.expected, c.given), c.equal) << c.given;
}

}  // namespace
}  // namespace qor_script::script_session_test
