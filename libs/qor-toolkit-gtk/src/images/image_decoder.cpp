// Decoder processes: starting one, keeping spares warm, sending it the bytes and reading back its
// answer within the deadline, and saying why it gave none.
#include "images/image_decoder.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "images/decoder_child.hpp"
#include "images/decoder_reply.hpp"
#include "images/pixel_budget.hpp"

extern char** environ;

namespace qor_toolkit_gtk {
namespace {

// Decoders get the environment this program started with, copied before main while no other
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

// A started decoder: its process and this side of its channel. Ending the value ends the
// process, killed if it still runs, and reaps it.
class Decoder {
 public:
  Decoder(pid_t pid, int channel) : pid_(pid), channel_(channel) {}
  Decoder(Decoder&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), channel_(std::exchange(other.channel_, -1)) {}
  Decoder& operator=(Decoder&&) = delete;
  ~Decoder() {
    close_channel();
    if (pid_ > 0) {
      (void)kill(pid_, SIGKILL);
      (void)reap(Clock::now() + std::chrono::seconds(5));
    }
  }

  int channel() const noexcept { return channel_; }

  void close_channel() noexcept {
    if (channel_ >= 0) (void)close(std::exchange(channel_, -1));
  }

  // The exit status once the process ended, none when it did not by `deadline`.
  std::optional<int> reap(Clock::time_point deadline) {
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (done < 0 && errno != EINTR) {
        pid_ = -1;  // not a child of ours any more: nothing to wait for
        return std::nullopt;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The process, left to end by itself (it does once it answered); none once reaped.
  pid_t release() noexcept { return std::exchange(pid_, -1); }

  // Kills the process and waits for it.
  void stop() {
    if (pid_ <= 0) return;
    (void)kill(pid_, SIGKILL);
    (void)reap(Clock::now() + std::chrono::seconds(5));
  }

 private:
  pid_t pid_ = -1;
  int channel_ = -1;
};

qor::Expected<Decoder> start_decoder(const DecoderLimits& limits) {
  using Result = qor::Expected<Decoder>;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return Result::failure("the decoder could not start: " + errno_text(errno));
  }
  const std::string marker =
      fmt::format("{}={}:{}", image_decoder_marker(), limits.memory_bytes, limits.cpu.count());
  const std::string prefix = std::string(image_decoder_marker()) + "=";
  std::vector<char*> env;
  for (const std::string& entry : startup_environment()) {
    if (entry.compare(0, prefix.size(), prefix) != 0) {
      env.push_back(const_cast<char*>(entry.c_str()));
    }
  }
  env.push_back(const_cast<char*>(marker.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>("qor-image-decoder"), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kDecoderChannel);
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  (void)close(ends[1]);
  if (spawned != 0) {
    (void)close(ends[0]);
    return Result::failure("the decoder could not start: " + errno_text(spawned));
  }
  return Decoder(pid, ends[0]);
}

// Decoders started ahead with the usual limits, so an image does not wait for one to load. A
// thread of their own starts them, so that no image waits for a start either.
class WarmDecoders {
 public:
  qor::Expected<Decoder> take() {
    {
      std::unique_lock lock(mutex_);
      forget_inherited();
      start_starter();
      wanted_.notify_one();
      if (!idle_.empty()) {
        Decoder decoder = std::move(idle_.back());
        idle_.pop_back();
        return decoder;
      }
    }
    return start_decoder(kDecoderLimits);
  }

 private:
  void start_starter() {
    if (starter_running_) return;
    starter_running_ = true;
    std::thread([this] { keep_started(); }).detach();
  }

  [[noreturn]] void keep_started() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wanted_.wait(lock, [this] { return idle_.size() < kWarmDecoders && !failed_; });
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

  // A forked copy of this process does not share its parent's spares, nor has their starter.
  void forget_inherited() {
    failed_ = false;
    if (owner_ == getpid()) return;
    for (Decoder& decoder : idle_) {
      decoder.close_channel();
      (void)decoder.release();  // the parent's to end and reap
    }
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

// Decoders that answered and end by themselves: reaped once they did, without waiting for them.
class EndingDecoders {
 public:
  void add(pid_t pid) {
    const std::lock_guard lock(mutex_);
    ending_.push_back(pid);
    std::erase_if(ending_, [](pid_t ending) {
      int status = 0;
      const pid_t done = waitpid(ending, &status, WNOHANG);
      return done == ending || (done < 0 && errno != EINTR);
    });
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> ending_;
};

EndingDecoders& ending_decoders() {
  static EndingDecoders& decoders = *new EndingDecoders;  // leaked, as the spares are
  return decoders;
}

WarmDecoders& warm_decoders() {
  static WarmDecoders& decoders = *new WarmDecoders;  // leaked: spares end when this process does
  return decoders;
}

enum class Transfer : std::uint8_t {
  Done = 0,
  Closed = 1,
  Deadline = 2,
};

Transfer wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Transfer::Deadline;
    pollfd watched{fd, events, 0};
    const int ready =
        poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return Transfer::Closed;
    if (ready > 0) return Transfer::Done;
  }
}

Transfer send_exactly(int fd, const std::uint8_t* at, std::size_t size,
                      Clock::time_point deadline) {
  while (size > 0) {
    if (const Transfer ready = wait_ready(fd, POLLOUT, deadline); ready != Transfer::Done) {
      return ready;
    }
    const ssize_t put = send(fd, at, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return Transfer::Closed;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return Transfer::Done;
}

Transfer receive_exactly(int fd, std::uint8_t* at, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (const Transfer ready = wait_ready(fd, POLLIN, deadline); ready != Transfer::Done) {
      return ready;
    }
    const ssize_t got = recv(fd, at, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Transfer::Closed;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return Transfer::Done;
}

std::string signal_name(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

// Why a decoder that sent no whole answer gave none, from how it ended.
std::string why_no_answer(Decoder& decoder, const DecoderLimits& limits, Transfer transfer) {
  if (transfer == Transfer::Deadline) {
    decoder.stop();
    return fmt::format("the decoder passed its deadline of {} ms and was stopped",
                       limits.wall.count());
  }
  const std::optional<int> status = decoder.reap(Clock::now() + std::chrono::seconds(1));
  if (!status) {
    decoder.stop();
    return "the decoder closed its channel and was stopped";
  }
  if (WIFSIGNALED(*status)) {
    const int signal = WTERMSIG(*status);
    if (signal == SIGXCPU || signal == SIGKILL) {
      return fmt::format("the decoder passed its CPU-time limit of {} s", limits.cpu.count());
    }
    return fmt::format(
        "the decoder stopped on {} (out of its {} MiB of memory or a fault of the image "
        "library)",
        signal_name(signal), limits.memory_bytes >> 20);
  }
  return fmt::format("the decoder ended with status {} and no answer",
                     WIFEXITED(*status) ? WEXITSTATUS(*status) : *status);
}

// The request: the byte count, little-endian, then the bytes.
Transfer send_request(Decoder& decoder, std::span<const std::uint8_t> bytes,
                      Clock::time_point deadline) {
  std::uint8_t length[8];
  for (std::size_t i = 0; i < sizeof length; ++i) {
    length[i] = static_cast<std::uint8_t>(std::uint64_t{bytes.size()} >> (8 * i));
  }
  const Transfer head = send_exactly(decoder.channel(), length, sizeof length, deadline);
  if (head != Transfer::Done) return head;
  return send_exactly(decoder.channel(), bytes.data(), bytes.size(), deadline);
}

Outcome read_answer(Decoder& decoder, const DecodeBound& bound, PixelReservation reserved,
                    const DecoderLimits& limits, Clock::time_point deadline) {
  std::array<std::uint8_t, kDecoderHeaderBytes> head{};
  Transfer transfer = receive_exactly(decoder.channel(), head.data(), head.size(), deadline);
  if (transfer != Transfer::Done) {
    return Outcome::failure(not_decoded(why_no_answer(decoder, limits, transfer)));
  }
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
  // The budget keeps what the pixels take, not what the bytes may have taken.
  const std::uint64_t pixel_bytes = header.answer == DecoderAnswer::Pixels ? payload_size : 0;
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
  transfer = receive_exactly(decoder.channel(), payload, payload_size, deadline);
  if (transfer != Transfer::Done) {
    return Outcome::failure(not_decoded(why_no_answer(decoder, limits, transfer)));
  }
  decoder.close_channel();
  ending_decoders().add(decoder.release());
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
  DecodedImage image = decoded_from_pixbuf(std::move(pixbuf), bound.format);
  std::move(reserved).hand_to(G_OBJECT(image.texture.get()), G_OBJECT(image.pixbuf.get()));
  return image;
}

}  // namespace

Outcome decode_untrusted_image(std::span<const std::uint8_t> bytes, const DecoderLimits& limits) {
  const qor::Expected<DecodeBound> bound = decode_bound(bytes);
  if (!bound.ok()) return Outcome::failure(not_decoded(bound.error()));
  // What the image may take is set aside before a decoder starts: a decode past the budget
  // costs no decoder.
  qor::Expected<PixelReservation> reserved =
      reserve_decoded_pixels(bound.value().declared_pixels * kMaxDecodedChannels);
  if (!reserved.ok()) return Outcome::failure(not_decoded(reserved.error()));
  const bool usual = same_limits(limits, kDecoderLimits);
  // A spare that ended meanwhile fails at once; one fresh decoder is tried after it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    qor::Expected<Decoder> started = usual ? warm_decoders().take() : start_decoder(limits);
    if (!started.ok()) return Outcome::failure(not_decoded(started.error()));
    Decoder decoder = std::move(started).value();
    const Clock::time_point deadline = Clock::now() + limits.wall;
    const Transfer sent = send_request(decoder, bytes, deadline);
    if (sent == Transfer::Closed && attempt == 0) continue;
    if (sent != Transfer::Done) {
      return Outcome::failure(not_decoded(why_no_answer(decoder, limits, sent)));
    }
    return read_answer(decoder, bound.value(), std::move(reserved).value(), limits, deadline);
  }
  return Outcome::failure(not_decoded("the decoder could not take the bytes"));
}

}  // namespace qor_toolkit_gtk
