#pragma once
// Documents opened from outside: named on the command line or handed over by the desktop,
// queued process-wide in batches and delivered on the main loop to the document handler.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"

namespace qor_core {

// Opens one batch of documents.
using DocumentHandler = qor::SharedFn<void(std::vector<std::string>)>;

using DocumentBatch = std::vector<std::string>;

// The documents named on this process's command line; only the first call collects.
DocumentBatch collect_document_args();
// The selection itself, over a whole argument list (program name first): "--qor-open-files"
// takes every later argument, "--qor-open-file" and "--qor-open-url" the next one, other options
// are skipped, and the rest count when they look like URLs or `is_regular_file` says so.
DocumentBatch select_document_args(std::span<const std::string> args,
                                   const std::function<bool(const std::string&)>& is_regular_file);

// Moves the URLs (a scheme of two or more letters, digits, "+", "-" or ".", other than "file:")
// to the URL queue and drops empty entries; answers what stays.
DocumentBatch route_documents(DocumentBatch batch);
// Queues what route_documents leaves and posts the delivery when the main poster is installed.
// Any thread.
void queue_open_documents(DocumentBatch batch);
// Hands the queued batches to the document handler; without one they wait. Main thread.
void open_queued_documents();
void set_document_handler(DocumentHandler handler);

}  // namespace qor_core
