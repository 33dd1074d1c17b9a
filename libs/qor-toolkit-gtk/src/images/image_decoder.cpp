// Decoder processes: starting one, keeping spares warm, sending it the bytes and reading back its
// answer within the deadline, and saying why it gave none.
#include "images/image_decoder.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "images/decoder_child.hpp"
#include "images/decoder_end.hpp"
#include "images/decoder_environment.hpp"
#include "images/decoder_file_broker.hpp"
#include "images/decoder_messages.hpp"
#include "images/decoder_open_handover.hpp"
#include "images/decoder_program.hpp"
#include "images/decoder_reply.hpp"
#include "images/pixel_budget.hpp"
#include "images/untrusted_decoding.hpp"
#include "qor/log.hpp"

extern char** environ;

namespace qor_toolkit_gtk {

// Tests define this to play a decoder that a kill does not end at once, as one the kernel holds
// in an uninterruptible wait (a file system that stopped answering): while it answers false for
// a decoder, no kill is sent to it. No program does.
extern "C" [[gnu::weak]] bool qor_image_decoder_kill_hook_for_tests(pid_t decoder);

namespace {

// Decoders get what they need of the environment this program started with, copied before main while no other
// thread runs: reading `environ` when a decoder starts, on a thread of its own, would race any
// setenv of the program or its libraries.
const std::vector<std::string>& startup_environment() {
  static const std::vector<std::string>& copy = *new std::vector<std::string>([] {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      entries.emplace_back(*entry);
    }
    return entries;
  }());  // leaked: decoders may start while the program exits
  return copy;
}

[[gnu::constructor]] void copy_startup_environment() { (void)startup_environment(); }

using Clock = std::chrono::steady_clock;
using Outcome = qor::Expected<DecodedImage>;

// Spares kept started: one for each image worker.
constexpr std::size_t kWarmDecoders = 2;

std::string not_decoded(std::string_view reason) {
  return std::string(kImageNotDecoded) + std::string(reason);
}

std::string errno_text(int error) { return std::strerror(error); }

bool same_limits(const DecoderLimits& a, const DecoderLimits& b) {
  return a.memory_bytes == b.memory_bytes && a.cpu == b.cpu && a.wall == b.wall;
}

// Decoders killed and not waited for: those that answered, and those a kill did not end at once.
// Each is reaped once it has ended, by whatever adds another or looks at them now and then.
class EndingDecoders {
 public:
  void add(pid_t pid) {
    if (pid <= 0) return;
    const std::lock_guard lock(mutex_);
    ending_.push_back(pid);
    reap_ended();
  }

  void reap() {
    const std::lock_guard lock(mutex_);
    reap_ended();
  }

 private:
  void reap_ended() {
    std::erase_if(ending_, [](pid_t ending) {
      int status = 0;
      const pid_t done = waitpid(ending, &status, WNOHANG);
      return done == ending || (done < 0 && errno != EINTR);
    });
  }

  std::mutex mutex_;
  std::vector<pid_t> ending_;
};

EndingDecoders& ending_decoders() {
  static EndingDecoders& decoders = *new EndingDecoders;  // leaked, as the spares are
  return decoders;
}

// How long a killed decoder has to end before it is left to end by itself. A kill ends a process
// within milliseconds, a busy machine's scheduler permitting; one the kernel holds in an
// uninterruptible wait ends only once that wait does, which may be never. The image's answer
// comes no later than its deadline and this.
constexpr std::chrono::milliseconds kEndAfterKill{500};

enum class DecoderState : std::uint8_t {
  Running = 0,
  Stopped = 1,
  Ended = 2,
};

// A started decoder: its process (the leader of a process group of its own), this side of its
// channel and the socket of its stderr. Ending the value ends the process group, killed if it
// still runs, and reaps the decoder.
class Decoder {
 public:
  Decoder(pid_t pid, int channel, int messages)
      : pid_(pid), channel_(channel), messages_(messages), logged_pid_(pid) {}
  Decoder(Decoder&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        channel_(std::exchange(other.channel_, -1)),
        messages_(std::exchange(other.messages_, -1)),
        logged_pid_(other.logged_pid_),
        stop_signal_(other.stop_signal_) {}
  Decoder& operator=(Decoder&&) = delete;
  ~Decoder() {
    close_channel();
    stop();
    log_messages();
  }

  int channel() const noexcept { return channel_; }

  void close_channel() noexcept {
    if (channel_ >= 0) (void)close(std::exchange(channel_, -1));
  }

  // Whether the process still runs, was stopped (SIGSTOP and the like) or ended, as seen now.
  // Neither a stop nor an end is taken from the kernel: either is still seen later.
  DecoderState state() {
    if (pid_ <= 0) return DecoderState::Ended;
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) !=
          0) {
        if (errno == EINTR) continue;
        return DecoderState::Ended;  // not a child of ours any more
      }
      if (info.si_pid == 0) return DecoderState::Running;
      if (info.si_code != CLD_STOPPED) return DecoderState::Ended;
      stop_signal_ = info.si_status;
      return DecoderState::Stopped;
    }
  }

  // The signal that stopped the decoder, once `state` saw it stopped.
  int stop_signal() const noexcept { return stop_signal_; }

  // How the process ended once it did, none when it did not by `deadline`.
  std::optional<DecoderEnd> reap(Clock::time_point deadline) {
    for (;;) {
      // Seen ended but not reaped yet, its id still names its group: whatever it forked goes
      // with it before the id is given back.
      siginfo_t info{};
      const int seen = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
      if (seen == 0 && info.si_pid == pid_) {
        kill_group();
        int status = 0;
        rusage usage{};
        while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        const auto cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        return DecoderEnd{status, cpu};
      }
      if (seen != 0 && errno != EINTR) {
        pid_ = -1;  // not a child of ours any more: nothing to wait for
        return std::nullopt;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Ends a decoder that answered: its process group is killed, whatever lingers or was forked,
  // and the decoder is left to be reaped later; none of it waited for.
  pid_t end_after_answer() {
    close_channel();
    log_messages();
    if (pid_ <= 0) return -1;
    kill_group();
    return std::exchange(pid_, -1);
  }

  // Kills the process group and waits for the decoder, kEndAfterKill at most: one that has not
  // ended by then is said once and left to end by itself, reaped once it has, never waited for
  // again. Whether it ended.
  bool stop() {
    if (pid_ <= 0) return true;
    kill_group();
    if (reap(Clock::now() + kEndAfterKill) || pid_ <= 0) return true;
    qor::log(qor::Level::Warn, kDecoderMessagesTarget,
             "decoder {} did not end within {} ms of its kill (the kernel holds it in a wait, "
             "as on a file system that does not answer): it is left to end by itself",
             pid_, kEndAfterKill.count());
    ending_decoders().add(std::exchange(pid_, -1));
    return false;
  }

  // The decoder's messages, logged once it has ended; what it wrote, the first time.
  std::string log_messages() {
    if (messages_ < 0) return {};
    return log_decoder_messages(std::exchange(messages_, -1), logged_pid_);
  }

  // The process, left to its parent process (a forked copy of this one does not own it).
  void forget() noexcept {
    close_channel();
    if (messages_ >= 0) (void)close(std::exchange(messages_, -1));
    pid_ = -1;
  }

 private:
  // The group's id is the decoder's pid, held while the decoder is unreaped: no other process
  // group can have it.
  void kill_group() const {
    if (pid_ <= 0) return;
    if (qor_image_decoder_kill_hook_for_tests != nullptr &&
        !qor_image_decoder_kill_hook_for_tests(pid_)) {
      return;
    }
    (void)kill(-pid_, SIGKILL);
  }

  pid_t pid_ = -1;
  int channel_ = -1;
  int messages_ = -1;
  pid_t logged_pid_ = -1;
  int stop_signal_ = SIGSTOP;
};

// The decoder's stderr: a socket, not a pipe, whose ends are closed on exec and never block (the
// decoder never waits to write a message, this process never waits to read one), and that carries
// messages one way. A pipe's write end reopened through /proc/self/fd is a read end, from which
// a decoder could take back what it said before this process read it; a socket cannot be
// reopened.
bool open_message_channel(int ends[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return false;
  if (shutdown(ends[0], SHUT_WR) != 0 || shutdown(ends[1], SHUT_RD) != 0) {
    const int error = errno;
    (void)close(ends[0]);
    (void)close(ends[1]);
    errno = error;
    return false;
  }
  return true;
}

qor::Expected<Decoder> start_decoder(const DecoderLimits& limits) {
  using Result = qor::Expected<Decoder>;
  const qor::Expected<DecoderProgram>& program = decoder_program();
  if (!program.ok()) return Result::failure(program.error());
  qor::Expected<DecoderOpensChannel> opens = open_decoder_opens_channel();
  if (!opens.ok()) return Result::failure("the decoder could not start: " + opens.error());
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return Result::failure("the decoder could not start: " + errno_text(errno));
  }
  int messages[2];
  if (!open_message_channel(messages)) {
    const int error = errno;
    (void)close(ends[0]);
    (void)close(ends[1]);
    return Result::failure("the decoder could not start: " + errno_text(error));
  }
  // The first decoder says what of its confinement did not hold; the others would say the same.
  static std::atomic<bool> confinement_said{false};
  const bool say = !confinement_said.exchange(true, std::memory_order_relaxed);
  const std::string marker =
      fmt::format("{}={}:{}{}", image_decoder_marker(), limits.memory_bytes, limits.cpu.count(),
                  say ? kSayConfinement : std::string_view());
  std::vector<char*> env;
  for (const std::string& entry : startup_environment()) {
    if (given_to_decoders(entry)) env.push_back(const_cast<char*>(entry.c_str()));
  }
  env.push_back(const_cast<char*>(marker.c_str()));
  env.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>("qor-image-decoder")};
  for (const std::string& argument : program.value().arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kDecoderChannel);
  posix_spawn_file_actions_adddup2(&actions, messages[1], STDERR_FILENO);
  if (opens.value().there.valid()) {
    posix_spawn_file_actions_adddup2(&actions, opens.value().there.get(), kDecoderOpensChannel);
  }
  // The decoder starts with no signal blocked and every signal at its default, whatever the
  // thread that starts it holds: its CPU limit ends it through SIGXCPU.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // A process group of its own: whatever it forks ends with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.value().path.c_str(), &actions, &attributes,
                                  argv.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  (void)close(ends[1]);
  (void)close(messages[1]);
  opens.value().there.reset();
  if (spawned != 0) {
    (void)close(ends[0]);
    (void)close(messages[0]);
    return Result::failure("the decoder could not start: " + errno_text(spawned));
  }
  if (opens.value().here.valid()) serve_decoder_opens(opens.value().here.release(), pid);
  return Decoder(pid, ends[0], messages[0]);
}

// Decoders started ahead with the usual limits, so an image does not wait for one to load. A
// thread of their own starts them, so that no image waits for a start either (and, as the
// thread that started them, it lives as long as this process: they end when it ends). A spare
// that was stopped or ended while it waited is ended and replaced, when an image looks for one
// and, should no image come, by the starter now and then.
class WarmDecoders {
 public:
  // A spare still waiting for its request, or a decoder started now.
  qor::Expected<Decoder> take() {
    std::optional<Decoder> spare;
    std::vector<Decoder> unfit;
    {
      std::unique_lock lock(mutex_);
      forget_inherited();
      start_starter();
      unfit = take_unfit();
      if (!idle_.empty()) {
        spare.emplace(std::move(idle_.back()));
        idle_.pop_back();
      }
      wanted_.notify_one();
    }
    unfit.clear();  // killed and reaped, with this lock released
    if (spare) return std::move(*spare);
    return start_decoder(kDecoderLimits);
  }

 private:
  // How often the starter looks at spares no image took: a stopped one would stay stopped, and
  // an ended one unreaped, until the next image.
  static constexpr std::chrono::seconds kSpareCheckPeriod{1};

  void start_starter() {
    if (starter_running_) return;
    starter_running_ = true;
    std::thread([this] { keep_started(); }).detach();
  }

  [[noreturn]] void keep_started() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const bool wanted = wanted_.wait_for(
          lock, kSpareCheckPeriod, [this] { return idle_.size() < kWarmDecoders && !failed_; });
      if (!wanted) {
        std::vector<Decoder> unfit = take_unfit();
        lock.unlock();
        unfit.clear();
        ending_decoders().reap();
        lock.lock();
        continue;
      }
      lock.unlock();
      qor::Expected<Decoder> started = start_decoder(kDecoderLimits);
      lock.lock();
      if (started.ok()) {
        idle_.push_back(std::move(started).value());
      } else {
        failed_ = true;  // tried again once a decoder is taken
      }
    }
  }

  // The spares that are no longer waiting, out of the idle ones; the caller ends them once it
  // has released the lock.
  std::vector<Decoder> take_unfit() {
    std::vector<Decoder> waiting;
    std::vector<Decoder> unfit;
    for (Decoder& spare : idle_) {
      (spare.state() == DecoderState::Running ? waiting : unfit).push_back(std::move(spare));
    }
    idle_ = std::move(waiting);
    return unfit;
  }

  // A forked copy of this process does not share its parent's spares, nor has their starter.
  void forget_inherited() {
    failed_ = false;
    if (owner_ == getpid()) return;
    for (Decoder& decoder : idle_) decoder.forget();  // the parent's to end and reap
    idle_.clear();
    starter_running_ = false;
    owner_ = getpid();
  }

  std::mutex mutex_;
  std::condition_variable wanted_;
  std::vector<Decoder> idle_;
  bool starter_running_ = false;
  bool failed_ = false;
  pid_t owner_ = getpid();
};

WarmDecoders& warm_decoders() {
  static WarmDecoders& decoders = *new WarmDecoders;  // leaked: spares end when this process does
  return decoders;
}

// How the bytes moved on a decoder's channel, or why they stopped moving.
enum class Transfer : std::uint8_t {
  Done = 0,
  // The channel ended, or failed, once the decoder had taken the whole request.
  Closed = 1,
  // The decoder stopped or ended before it had taken the whole request: it never began on the
  // image, as a spare stopped or killed while it waited.
  Untaken = 2,
  // The decoder was stopped (SIGSTOP and the like) once it had taken the request.
  Stopped = 3,
  Deadline = 4,
  // The image is no longer wanted.
  Abandoned = 5,
};

// How long a wait on a decoder goes before it looks whether the decoder was stopped: a stopped
// decoder never answers, and nothing on its channel says so.
constexpr std::chrono::milliseconds kStopCheckPeriod{20};

// Whether bytes sent on the channel are still there for the decoder to read.
bool request_left_unread(int channel) {
  int unread = 0;
  return ioctl(channel, SIOCOUTQ, &unread) == 0 && unread > 0;
}

// A decode's deadline, and the flag that abandons it.
struct Waiting {
  Clock::time_point deadline;
  const std::atomic<bool>* abandoned = nullptr;

  bool given_up() const {
    return abandoned != nullptr && abandoned->load(std::memory_order_relaxed);
  }
};

Transfer wait_ready(Decoder& decoder, short events, const Waiting& waiting) {
  const Clock::time_point deadline = waiting.deadline;
  for (;;) {
    if (waiting.given_up()) return Transfer::Abandoned;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Transfer::Deadline;
    pollfd watched{decoder.channel(), events, 0};
    const int ready =
        poll(&watched, 1,
             static_cast<int>(std::min<std::int64_t>(left.count(), kStopCheckPeriod.count())));
    if (ready < 0 && errno != EINTR) return Transfer::Closed;
    if (ready > 0) return Transfer::Done;
    if (ready == 0 && decoder.state() == DecoderState::Stopped) {
      return request_left_unread(decoder.channel()) ? Transfer::Untaken : Transfer::Stopped;
    }
  }
}

// A request the decoder could not take whole is one it never began on.
Transfer send_exactly(Decoder& decoder, const std::uint8_t* at, std::size_t size,
                      const Waiting& deadline) {
  while (size > 0) {
    if (const Transfer ready = wait_ready(decoder, POLLOUT, deadline); ready != Transfer::Done) {
      return ready;
    }
    const ssize_t put = send(decoder.channel(), at, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return Transfer::Untaken;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return Transfer::Done;
}

// A decoder that ends with bytes of the request still unread resets the channel rather than
// closing it.
Transfer receive_exactly(Decoder& decoder, std::uint8_t* at, std::size_t size,
                         const Waiting& deadline) {
  while (size > 0) {
    if (const Transfer ready = wait_ready(decoder, POLLIN, deadline); ready != Transfer::Done) {
      return ready;
    }
    const ssize_t got = recv(decoder.channel(), at, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0 && errno == ECONNRESET) return Transfer::Untaken;
    if (got <= 0) return Transfer::Closed;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return Transfer::Done;
}

// Why a decoder that sent no whole answer gave none, from how it ended.
std::string why_no_answer(Decoder& decoder, const DecoderLimits& limits, Transfer transfer,
                          const Waiting& waiting) {
  if (transfer == Transfer::Abandoned) {
    decoder.stop();
    return std::string(kDecodeAbandoned);
  }
  if (transfer == Transfer::Deadline) {
    return fmt::format("the decoder passed its deadline of {} ms and {}", limits.wall.count(),
                       decoder.stop() ? "was stopped" : "was killed, but has not ended");
  }
  if (decoder.state() == DecoderState::Stopped) {
    const int signal = decoder.stop_signal();
    decoder.stop();
    return decoder_pause_text(signal);
  }
  // A decoder that closed its channel is ending: it has a second to, and past the deadline no
  // more than a killed one has.
  const Clock::time_point now = Clock::now();
  std::optional<DecoderEnd> end = decoder.reap(
      std::min(now + std::chrono::seconds(1), std::max(waiting.deadline, now + kEndAfterKill)));
  if (!end) {
    decoder.stop();
    return "the decoder closed its channel and was stopped";
  }
  end->failed_allocation = glib_failed_allocation(decoder.log_messages());
  return decoder_end_text(*end, DecoderEndLimits{limits.memory_bytes, limits.cpu});
}

// The request: the byte count and the drawing pixels of an SVG document (this process's scan of
// it, which the decoder does not repeat), little-endian, then the bytes.
Transfer send_request(Decoder& decoder, std::span<const std::uint8_t> bytes,
                      const DecodeBound& bound, const Waiting& deadline) {
  std::uint8_t numbers[16];
  const std::uint64_t svg_pixels = bound.svg ? bound.most_pixels : 0;
  for (std::size_t i = 0; i < 8; ++i) {
    numbers[i] = static_cast<std::uint8_t>(std::uint64_t{bytes.size()} >> (8 * i));
    numbers[8 + i] = static_cast<std::uint8_t>(svg_pixels >> (8 * i));
  }
  const Transfer head = send_exactly(decoder, numbers, sizeof numbers, deadline);
  if (head != Transfer::Done) return head;
  return send_exactly(decoder, bytes.data(), bytes.size(), deadline);
}

using AnswerHead = std::array<std::uint8_t, kDecoderHeaderBytes>;

// The rest of the answer whose header came.
Outcome read_answer(Decoder& decoder, const AnswerHead& head, const DecodeBound& bound,
                    PixelReservation reserved, const DecoderLimits& limits, const Waiting& deadline,
                    DecodedUse use) {
  qor::Expected<DecoderReplyHeader> read = read_decoder_header(head);
  if (!read.ok()) {
    decoder.stop();
    return Outcome::failure(not_decoded(read.error()));
  }
  const DecoderReplyHeader header = read.value();
  const std::size_t payload_size = decoder_payload_bytes(header);
  if (std::optional<std::string> beyond = answer_beyond_bound(header, bound)) {
    decoder.stop();
    return Outcome::failure(not_decoded(*beyond));
  }
  // The budget keeps what the pixels take, not what the bytes may have taken: 4 bytes a pixel
  // once converted for drawing.
  const std::uint64_t pixel_bytes = header.answer != DecoderAnswer::Pixels ? 0
                                    : use == DecodedUse::Drawn
                                        ? std::uint64_t{header.width} * header.height * 4
                                        : payload_size;
  if (!reserved.resize(pixel_bytes)) {
    decoder.stop();
    return Outcome::failure(not_decoded(pixel_budget_refusal(pixel_bytes)));
  }
  auto* payload = static_cast<std::uint8_t*>(g_try_malloc(std::max<std::size_t>(payload_size, 1)));
  if (payload == nullptr) {
    decoder.stop();
    return Outcome::failure(not_decoded("out of memory for the decoded pixels"));
  }
  qor_core::GOwned<GBytes> pixels(g_bytes_new_take(payload, payload_size));
  const Transfer transfer = receive_exactly(decoder, payload, payload_size, deadline);
  if (transfer != Transfer::Done) {
    return Outcome::failure(not_decoded(why_no_answer(decoder, limits, transfer, deadline)));
  }
  ending_decoders().add(decoder.end_after_answer());
  if (header.answer == DecoderAnswer::Refusal) {
    return Outcome::failure(not_decoded(decoder_refusal_text({payload, payload_size})));
  }
  auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, header.channels == 4, 8, static_cast<int>(header.width),
      static_cast<int>(header.height), static_cast<int>(header.width * header.channels)));
  // The pixbuf holds the only reference, so the texture made from it takes the pixels over
  // rather than copying them.
  pixels.reset();
  if (!pixbuf) return Outcome::failure(not_decoded("the decoded pixels make no image"));
  std::optional<DecodedImage> image;
  if (use == DecodedUse::Drawn) {
    image = drawn_from_pixbuf(std::move(pixbuf), bound.format);
    if (!image) return Outcome::failure(not_decoded("out of memory for the decoded pixels"));
  } else {
    image = decoded_from_pixbuf(std::move(pixbuf), bound.format);
  }
  std::move(reserved).hand_to(G_OBJECT(image->texture.get()),
                              image->pixbuf ? G_OBJECT(image->pixbuf.get()) : nullptr);
  return std::move(*image);
}

}  // namespace

Outcome decode_untrusted_image(std::span<const std::uint8_t> bytes, const DecoderLimits& limits,
                               const std::atomic<bool>* abandoned, DecodedUse use) {
  // The scan of an SVG document reads `abandoned` as it goes.
  const qor::Expected<DecodeBound> bound = decode_bound(bytes, abandoned);
  if (abandoned != nullptr && abandoned->load(std::memory_order_relaxed)) {
    return Outcome::failure(not_decoded(kDecodeAbandoned));
  }
  if (!bound.ok()) return Outcome::failure(not_decoded(bound.error()));
  // What the image may take is set aside before a decoder starts: a decode past the budget
  // costs no decoder.
  qor::Expected<PixelReservation> reserved =
      reserve_decoded_pixels(bound.value().declared_pixels * kMaxDecodedChannels);
  if (!reserved.ok()) return Outcome::failure(not_decoded(reserved.error()));
  if (std::optional<std::string> refusal = untrusted_decoding_refusal()) {
    return Outcome::failure(not_decoded(*refusal));
  }
  const bool usual = same_limits(limits, kDecoderLimits);
  // A decoder that stopped or ended before it took the whole request, as a spare stopped or
  // killed while it waited, costs the image nothing: a fresh decoder is tried in its place, and
  // what becomes of that one is the image's outcome.
  for (int attempt = 0;; ++attempt) {
    const bool last = attempt > 0;
    qor::Expected<Decoder> started =
        usual && !last ? warm_decoders().take() : start_decoder(limits);
    if (!started.ok()) return Outcome::failure(not_decoded(started.error()));
    Decoder decoder = std::move(started).value();
    const Waiting deadline{Clock::now() + limits.wall, abandoned};
    AnswerHead head{};
    Transfer transfer = send_request(decoder, bytes, bound.value(), deadline);
    if (transfer == Transfer::Done) {
      transfer = receive_exactly(decoder, head.data(), head.size(), deadline);
    }
    if (transfer == Transfer::Untaken && !last) continue;  // the decoder ends with its value
    if (transfer != Transfer::Done) {
      return Outcome::failure(not_decoded(why_no_answer(decoder, limits, transfer, deadline)));
    }
    return read_answer(decoder, head, bound.value(), std::move(reserved).value(), limits, deadline,
                       use);
  }
}

}  // namespace qor_toolkit_gtk
