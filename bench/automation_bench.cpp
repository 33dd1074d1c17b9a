// The round trip of a "wait_for" on a shown element through the real server, bridge and a main
// loop, against a bare loopback echo of a line of the same size in the same program; and a drag
// of 100 steps through the executor against the same events dispatched to the tree directly.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "executor/executor.hpp"
#include "qor/thread_slot.hpp"
#include "qor/unique_fd.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_testing/recording_backend.hpp"
#include "qor_testing/script_client.hpp"
#include "server/server.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kToken = "bench-token";
constexpr std::string_view kWaitFor = R"({"op":"wait_for","id":"present"})";

// A main loop that sleeps until a task is posted or a delayed one is due, like the GLib loop
// the program runs.
class BlockingLoop {
 public:
  using Task = qor_reactive::MainTask;

  void post(Task task) {
    {
      const std::lock_guard lock(mutex_);
      ready_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  void post_after(std::uint32_t delay_ms, Task task) {
    {
      const std::lock_guard lock(mutex_);
      delayed_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms),
                       std::move(task));
    }
    wake_.notify_one();
  }
  void quit() {
    {
      const std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    wake_.notify_one();
  }
  void run() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
      const auto now = std::chrono::steady_clock::now();
      if (!delayed_.empty() && delayed_.begin()->first <= now) {
        ready_.push_back(std::move(delayed_.begin()->second));
        delayed_.erase(delayed_.begin());
      }
      if (ready_.empty()) {
        if (delayed_.empty()) {
          wake_.wait(lock);
        } else {
          wake_.wait_until(lock, delayed_.begin()->first);
        }
        continue;
      }
      Task task = std::move(ready_.front());
      ready_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> ready_;
  std::multimap<std::chrono::steady_clock::time_point, Task> delayed_;
  bool quitting_ = false;
};

BlockingLoop& loop() {
  static BlockingLoop& the_loop = *new BlockingLoop;
  return the_loop;
}

class Poster final : public qor_reactive::MainPoster {
 public:
  void post(qor_reactive::MainTask task) override { loop().post(std::move(task)); }
};
class DelayedPoster final : public qor_reactive::DelayedPoster {
 public:
  void post_after(std::uint32_t delay_ms, qor_reactive::MainTask task) override {
    loop().post_after(delay_ms, std::move(task));
  }
};

// The "main thread": a tree on a recording backend with one shown label "present", then the
// loop.
void run_main_thread(std::promise<void>& ready) {
  qor_core::install_tree(std::make_unique<qor_core::Tree>(
      std::make_unique<qor_testing::RecordingBackend>(),
      qor_testing::RecordingBackend::make_widget("1v1"), 800, 600));
  const qor_core::NodeId root = qor_core::with_tree(
      [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
  const qor_core::NodeId label =
      qor_core::add_native_node(root, "qor.label", qor_core::LabelProps{"Present"}, {});
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeElementIds(tree).set_element_id(label, "present");
  });
  // Laid out, so that the label has the visible frame wait_for asks for.
  qor_core::with_tree([](qor_core::Tree& tree) { qor_core::TreeLayout(tree).commit_layout(); });
  ready.set_value();
  loop().run();
  qor_core::install_tree(nullptr);
  qor::teardown_thread_state();
}

class Automation {
 public:
  Automation() {
    qor_reactive::install_main_poster(std::make_unique<Poster>());
    qor_reactive::install_delayed_poster(std::make_unique<DelayedPoster>());
    std::promise<void> ready;
    main_ = std::thread([&ready] { run_main_thread(ready); });
    ready.get_future().wait();
    settings_.token = kToken;
    settings_.first_bind_delay = 0ms;
    listener_ = qor_script::ScriptListener::open(settings_);
    server_ =
        std::thread([this] { listener_->serve(settings_, &qor_script::make_bridge_session_host); });
  }
  ~Automation() {
    listener_->stop();
    server_.join();
    loop().quit();
    main_.join();
  }
  std::uint16_t port() const { return listener_->port(); }

 private:
  qor_script::ServerSettings settings_;
  std::unique_ptr<qor_script::ScriptListener> listener_;
  std::thread main_;
  std::thread server_;
};

// Echoes every byte it reads on one accepted connection.
class EchoServer {
 public:
  EchoServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 1);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const qor::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      const int on = 1;
      ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      char buffer[8192];
      for (;;) {
        const ssize_t count = ::read(connection.get(), buffer, sizeof buffer);
        if (count <= 0 || !qor::write_all(connection.get(), {buffer, std::size_t(count)})) return;
      }
    });
  }
  ~EchoServer() { thread_.join(); }
  std::uint16_t port() const { return port_; }

 private:
  qor::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

std::string request_line() {
  return R"({"token":")" + std::string(kToken) + R"(","step":)" + std::string(kWaitFor) + "}";
}

void BM_LoopbackEcho(benchmark::State& state) {
  EchoServer echo;
  {
    qor_testing::ScriptClient client(echo.port());
    const std::string line = request_line() + "\n";
    for (auto _ : state) {
      client.send(line);
      benchmark::DoNotOptimize(client.read_line());
    }
  }
}
BENCHMARK(BM_LoopbackEcho)->UseRealTime();

void BM_WaitForRoundTrip(benchmark::State& state) {
  static Automation& automation = *new Automation;
  qor_testing::ScriptClient client(automation.port());
  const std::string first = client.request(kToken, kWaitFor).value_or("(no reply)");
  if (first.find(R"("ok":true)") == std::string::npos) {
    state.SkipWithError(("wait_for failed: " + first).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(client.request(kToken, kWaitFor));
}
BENCHMARK(BM_WaitForRoundTrip)->UseRealTime();

// A drag target on this thread's own tree: a laid-out node listening for drags that counts them.
class DragTarget {
 public:
  DragTarget() {
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::make_unique<qor_testing::RecordingBackend>(),
        qor_testing::RecordingBackend::make_widget("1v1"), 800, 600));
    const qor_core::NodeId root = qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
    node_ = qor_core::add_native_node(root, "qor.label", qor_core::LabelProps{"Drag"}, {});
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeElementIds(tree).set_element_id(node_, "drag_target");
      qor_core::TreeHandlers handlers(tree);
      handlers.enable_gestures(node_, qor_core::GestureKind::Drag);
      handlers.add_handler(node_, qor::share_fn<void(const qor_core::TreeEvent&)>(
                                      [count = count_](const qor_core::TreeEvent&) { ++*count; }));
      qor_core::TreeLayout(tree).commit_layout();
    });
  }
  ~DragTarget() { qor_core::install_tree(nullptr); }
  qor_core::NodeId node() const { return node_; }
  std::uint64_t events() const { return *count_; }

 private:
  qor_core::NodeId node_;
  std::shared_ptr<std::uint64_t> count_ = std::make_shared<std::uint64_t>(0);
};

constexpr std::uint32_t kDragSteps = 100;

// A drag of 100 steps on the target as a step: 102 events, each followed by a drain.
qor_script_protocol::step::Drag drag_step() {
  qor_script_protocol::step::Drag drag;
  drag.id = "drag_target";
  drag.from = {0, 0};
  drag.to = {100, 50};
  drag.steps = kDragSteps;
  return drag;
}

void BM_DragThroughExecutor(benchmark::State& state) {
  DragTarget target;
  const qor_script_protocol::Step step(drag_step());
  for (auto _ : state) benchmark::DoNotOptimize(qor_script::execute_step(step, 1));
  if (target.events() != static_cast<std::uint64_t>(state.iterations()) * (kDragSteps + 2)) {
    state.SkipWithError("lost events");
  }
}
BENCHMARK(BM_DragThroughExecutor);

// The same 102 drag events handed to the tree directly; with `drained`, each followed by a drain
// as the executor does.
void dispatch_drag_directly(std::uint64_t node, bool drained = false) {
  const auto after = [drained] {
    if (drained) qor_reactive::drain_effects();
  };
  qor_core::dispatch_event(node, qor_core::TreeEvent::Dragged{0, 0, 0, 0, 0});
  after();
  for (std::uint32_t i = 1; i <= kDragSteps; ++i) {
    const double t = static_cast<double>(i) / kDragSteps;
    qor_core::dispatch_event(node,
                             qor_core::TreeEvent::Dragged{100 * t, 50 * t, 100 * t, 50 * t, 1});
    after();
  }
  qor_core::dispatch_event(node, qor_core::TreeEvent::Dragged{100, 50, 100, 50, 2});
  after();
}

void BM_DragDispatchedDirectly(benchmark::State& state) {
  DragTarget target;
  const std::uint64_t node = target.node().bits();
  for (auto _ : state) dispatch_drag_directly(node);
  if (target.events() != static_cast<std::uint64_t>(state.iterations()) * (kDragSteps + 2)) {
    state.SkipWithError("lost events");
  }
}
BENCHMARK(BM_DragDispatchedDirectly);

// The drags in turn on one target, each timed on its own: the counters give the microseconds of
// each and "ratio", the executor's time over the direct dispatch's (the goal is at most 1.2).
// "drained_us" is the direct dispatch with a drain after each event, the part of the executor's
// time that its drains alone explain.
void BM_DragExecutorOverDirect(benchmark::State& state) {
  DragTarget target;
  const std::uint64_t node = target.node().bits();
  const qor_script_protocol::Step step(drag_step());
  std::chrono::steady_clock::duration executor{};
  std::chrono::steady_clock::duration direct{};
  std::chrono::steady_clock::duration drained{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(qor_script::execute_step(step, 1));
    const auto second = std::chrono::steady_clock::now();
    dispatch_drag_directly(node);
    const auto third = std::chrono::steady_clock::now();
    dispatch_drag_directly(node, /*drained=*/true);
    drained += std::chrono::steady_clock::now() - third;
    direct += third - second;
    executor += second - start;
  }
  if (target.events() != static_cast<std::uint64_t>(state.iterations()) * 3 * (kDragSteps + 2)) {
    state.SkipWithError("lost events");
    return;
  }
  const auto micros = [&](std::chrono::steady_clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["executor_us"] = micros(executor);
  state.counters["direct_us"] = micros(direct);
  state.counters["drained_us"] = micros(drained);
  state.counters["ratio"] = micros(executor) / micros(direct);
}
BENCHMARK(BM_DragExecutorOverDirect);

}  // namespace
