// Documents from the command line and the desktop: selection, routing of URLs, the process-wide
// queue of batches and their delivery to the document handler.
#include "qor_core/documents.hpp"

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include "qor_core/tree_state.hpp"
#include "qor_core/url_queue.hpp"
#include "services/posted_tasks.hpp"

namespace qor_core {
namespace {

// Takes documents from the command line or from callers of queue_open_documents and hands them to
// the installed document handler. Entries with a URL scheme leave through queue_open_url; the rest
// enter a process-wide queue as one batch, under its lock, and a drain task is posted if a poster
// exists. open_queued_documents then pops batches in arrival order until the queue is empty.
// Batches wait while no handler is set, and setting one does not drain them: that takes a further
// call to open_queued_documents.
struct DocumentQueue {
  std::mutex lock;
  std::deque<DocumentBatch> batches;
};

// Leaked on purpose: the desktop may hand documents over from any thread, up to process exit.
DocumentQueue& document_queue() {
  static DocumentQueue& queue = *new DocumentQueue;
  return queue;
}

constinit std::atomic<bool> arguments_collected{false};

bool names_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The process's arguments as the kernel keeps them: texts ended by NUL bytes.
std::vector<std::string> program_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  // The bytes "a\0\0b\0" give "a", an empty text and "b"; the closing NUL adds no entry because
  // start then equals the size. If the file can't be opened, the result is empty.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// A scheme of at least two characters (one letter is a drive), other than "file:".
bool routes_as_url(std::string_view entry) {
  const std::size_t colon = entry.find(':');
  // "C:/x" has its colon at index 1 and so stays a path; "ab:x" has it at 2 and goes on to the
  // character check.
  if (colon == std::string_view::npos || colon < 2) return false;
  for (char c : entry.substr(0, colon)) {
    if (!is_scheme_char(c)) return false;
  }
  return !entry.starts_with("file:");
}

std::optional<DocumentBatch> take_next_batch() {
  DocumentQueue& queue = document_queue();
  const std::lock_guard<std::mutex> hold(queue.lock);
  if (queue.batches.empty()) return std::nullopt;
  // The batch is moved out under the lock and delivered after it is released, so a handler may
  // queue more documents.
  DocumentBatch batch = std::move(queue.batches.front());
  queue.batches.pop_front();
  return batch;
}

}  // namespace

DocumentBatch select_document_args(std::span<const std::string> args,
                                   const std::function<bool(const std::string&)>& is_regular_file) {
  DocumentBatch documents;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after this flag is taken unchecked, even entries that begin with a dash.
    if (arg == "--qor-open-files") {
      documents.insert(documents.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       args.end());
      break;
    }
    if (arg == "--qor-open-url" || arg == "--qor-open-file") {
      // The value is consumed here, so the loop does not judge it again; a flag with nothing after
      // it adds nothing.
      if (i + 1 < args.size()) documents.push_back(args[++i]);
      continue;
    }
    if (arg.starts_with('-')) continue;
    if (looks_like_url(arg) || is_regular_file(arg)) documents.push_back(arg);
  }
  return documents;
}

DocumentBatch collect_document_args() {
  // Only the first call in the process gets the documents; later ones get an empty batch, so
  // nothing is opened twice.
  if (arguments_collected.exchange(true)) return {};
  return select_document_args(program_arguments(), names_regular_file);
}

DocumentBatch route_documents(DocumentBatch batch) {
  DocumentBatch stays;
  for (std::string& entry : batch) {
    if (entry.empty()) continue;
    if (routes_as_url(entry)) {
      queue_open_url(entry);
    } else {
      stays.push_back(std::move(entry));
    }
  }
  return stays;
}

void queue_open_documents(DocumentBatch batch) {
  DocumentBatch stays = route_documents(std::move(batch));
  if (stays.empty()) return;
  {
    DocumentQueue& queue = document_queue();
    const std::lock_guard<std::mutex> hold(queue.lock);
    queue.batches.push_back(std::move(stays));
  }
  post_if_poster_installed(document_drain_task());
}

void open_queued_documents() {
  for (;;) {
    // The handler is copied and the borrow ends with this statement, so a handler may replace
    // itself. It is checked before a batch is taken, or a batch could be popped with nobody to
    // receive it.
    DocumentHandler handler = tree_state().services.borrow()->document_handler;
    if (!handler) return;
    std::optional<DocumentBatch> batch = take_next_batch();
    if (!batch) return;
    (*handler)(std::move(*batch));
  }
}

void set_document_handler(DocumentHandler handler) {
  // Declared before the borrow so that it is destroyed after it: the old handler's destructor then
  // runs with the services free to be borrowed.
  DocumentHandler previous;
  auto services = tree_state().services.borrow_mut();
  previous = std::exchange(services->document_handler, std::move(handler));
}

}  // namespace qor_core
