// Reading an SVG document's drawing cost from its markup: a tag walk that stops at the first
// limit passed, then one pass over its elements and their references.
#include "images/svg_cost.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "images/image_codecs.hpp"
#include "images/svg_declared_size.hpp"
#include "images/svg_entities.hpp"
#include "qor/hash.hpp"

namespace qor_toolkit_gtk {
namespace {

using Result = qor::Expected<SvgCost>;

// Elements drawn only when something refers to them, never where they stand.
constexpr std::array<std::string_view, 17> kReferencedOnly{
    "defs",     "symbol",         "filter",         "pattern",   "mask",  "clipPath",
    "marker",   "linearGradient", "radialGradient", "style",     "title", "desc",
    "metadata", "script",         "font",           "font-face", "view"};

// Elements whose content the renderer draws into a surface of its own.
constexpr std::array<std::string_view, 3> kSurfaceElements{"pattern", "mask", "clipPath"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The name without its namespace prefix ("svg:rect" is "rect", "xlink:href" is "href").
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Calls `found` with the id of each "url(#id)" in the text, until it answers false.
template <class Found>
void for_each_url_ref(std::string_view text, Found&& found) {
  for (std::size_t at = text.find("url("); at != std::string_view::npos;
       at = text.find("url(", at)) {
    at += 4;
    while (at < text.size() && (is_space(text[at]) || text[at] == '\'' || text[at] == '"')) ++at;
    if (at >= text.size() || text[at] != '#') continue;
    const std::size_t begin = ++at;
    while (at < text.size() && text[at] != ')' && text[at] != '\'' && text[at] != '"' &&
           !is_space(text[at])) {
      ++at;
    }
    if (!found(text.substr(begin, at - begin))) return;
  }
}

// Whether the property opens a layer: a filter, mask or clip path by reference, an opacity below
// one, a blend mode.
bool opens_layer(std::string_view property, std::string_view value) {
  value = trimmed(value);
  if (property == "filter" || property == "mask" || property == "clip-path") {
    return value.find("url(") != std::string_view::npos;
  }
  if (property == "mix-blend-mode") return !value.empty() && value != "normal";
  if (property != "opacity") return false;
  double number = 1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc()) return false;
  const bool percent = end != value.data() + value.size() && *end == '%';
  return number < (percent ? 100.0 : 1.0);
}

// An id with its hash under a key drawn once per process: no document can choose ids that share
// a bucket and make each insertion walk all the others. The hash is kept beside the id, so a walk
// along a bucket hashes nothing again.
struct IdKey {
  std::string_view text;
  std::size_t hash = 0;

  explicit IdKey(std::string_view id) : text(id), hash(keyed_hash(id)) {}
  friend bool operator==(const IdKey& a, const IdKey& b) {
    return a.hash == b.hash && a.text == b.text;
  }

 private:
  static std::size_t keyed_hash(std::string_view id) {
    static const std::pair<std::uint64_t, std::uint64_t> key{qor::random_u64(), qor::random_u64()};
    return static_cast<std::size_t>(qor::siphash13(key.first, key.second, id));
  }
};

struct IdKeyHash {
  std::size_t operator()(const IdKey& id) const noexcept { return id.hash; }
};

constexpr std::uint32_t kNoNode = 0xFFFFFFFF;
constexpr std::uint32_t kSurfacesPerFilterStep = 2;

struct Node {
  std::uint32_t end = 0;     // one past the last element of its subtree, in document order
  std::uint32_t weight = 0;  // layers it opens: one, or the primitives of a filter
  bool referenced_only = false;
  bool is_filter = false;
  std::uint32_t first_ref = 0;  // its references in Scan::refs
  std::uint32_t ref_count = 0;
};

struct Scan {
  std::vector<Node> nodes;
  std::vector<std::string_view> ref_names;
  std::vector<std::uint32_t> refs;  // resolved: node indexes
  // At most one an element: no more than kMaxSvgElements.
  std::unordered_map<IdKey, std::uint32_t, IdKeyHash> ids;
  // A stylesheet's properties apply to elements the walk cannot match to its selectors: every
  // drawn element is taken to open a layer and to refer to everything the stylesheet refers to.
  bool css_layers = false;
  std::vector<std::string_view> css_refs;
  std::uint64_t image_pixels = 0;
  // Elements outside the referenced-only ones: each is drawn at least once.
  std::uint64_t drawn_in_place = 0;
  // The root's size as its attributes give it, and whether anything else may set it: a
  // stylesheet, a style attribute on the root, a root of another name.
  SvgRootSize root;
  bool root_size_unsure = false;
  // The subset's entities, and the values and stylesheets their references were replaced in:
  // the ids, references and root size above may point into them.
  SvgEntities entities;

  std::size_t references() const { return ref_names.size() + css_refs.size(); }
};

// The scan's CPU time on its thread and whether it is still wanted, looked at every few thousand
// steps. Every loop of the scan whose length the document sets takes a step each turn.
class ScanClock {
 public:
  explicit ScanClock(const std::atomic<bool>* cancelled)
      : start_(thread_time()), cancelled_(cancelled) {}

  // True once the scan has taken more than kMaxSvgScanCpu, or was cancelled.
  bool past() {
    if (++steps_ % kStepsBetweenLooks != 0) return false;
    if (cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed)) {
      was_cancelled_ = true;
      return true;
    }
    return thread_time() - start_ > kMaxSvgScanCpu;
  }

  // Why the scan stopped, once `past` said it should.
  std::string refusal() const {
    if (was_cancelled_) return std::string(kSvgScanCancelled);
    return fmt::format("its scan took more than {} s of CPU", kMaxSvgScanCpu.count());
  }

 private:
  static constexpr std::uint64_t kStepsBetweenLooks = 4096;

  static std::chrono::nanoseconds thread_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }

  std::chrono::nanoseconds start_;
  const std::atomic<bool>* cancelled_;
  bool was_cancelled_ = false;
  std::uint64_t steps_ = 0;
};

std::string too_many_drawn() {
  return fmt::format("more than {} elements drawn", kMaxSvgDrawnElements);
}

// Checks an image embedded as data and counts its pixels; why it is refused otherwise.
std::optional<std::string> embedded_image(std::string_view href, Scan& scan) {
  const std::size_t comma = href.find(',');
  if (comma == std::string_view::npos) return std::string("an embedded image without data");
  const std::string_view header = href.substr(0, comma);
  std::string payload(href.substr(comma + 1));
  if (header.find(";base64") != std::string_view::npos) {
    // GLib reads up to the first NUL and refuses (with a critical) fewer than two characters,
    // which hold no byte.
    gsize length = 0;
    if (std::strlen(payload.c_str()) >= 2) g_base64_decode_inplace(payload.data(), &length);
    payload.resize(length);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                            payload.size());
  if (is_svg_markup(bytes)) return std::string("an SVG document embedded as an image");
  if (std::optional<std::string> refusal = decode_refusal(bytes)) {
    return "an embedded image: " + *refusal;
  }
  if (const std::optional<ImageSize> size = declared_image_size(bytes)) {
    scan.image_pixels += std::uint64_t{size->width} * size->height;
  }
  return std::nullopt;
}

class TagWalk {
 public:
  TagWalk(std::string_view text, Scan& scan, ScanClock& clock)
      : text_(text), scan_(scan), clock_(clock) {}

  std::optional<std::string> run() {
    while (true) {
      if (clock_.past()) return clock_.refusal();
      const std::size_t open = text_.find('<', at_);
      // What an element's content stands for is read by nothing here, but the renderer's parser
      // writes it out all the same.
      const std::string_view content =
          text_.substr(at_, (open == std::string_view::npos ? text_.size() : open) - at_);
      if (std::optional<std::string> refusal = scan_.entities.count(content)) return refusal;
      if (open == std::string_view::npos) break;
      at_ = open;
      const std::string_view rest = text_.substr(at_);
      if (rest.starts_with("<!--")) {
        skip_past("-->");
      } else if (rest.starts_with("<![CDATA[")) {
        skip_past("]]>");
      } else if (rest.starts_with("<?")) {
        if (rest.starts_with("<?xml-stylesheet")) scan_.root_size_unsure = true;
        skip_past("?>");
      } else if (rest.starts_with("<!")) {
        if (std::optional<std::string> refusal = declaration()) return refusal;
      } else if (rest.starts_with("</")) {
        skip_past(">");
        if (!open_.empty()) {
          Node& closed = scan_.nodes[open_.back()];
          closed.end = static_cast<std::uint32_t>(scan_.nodes.size());
          if (closed.referenced_only) --hidden_open_;
          open_.pop_back();
        }
      } else if (std::optional<std::string> refusal = element()) {
        return refusal;
      }
    }
    for (std::uint32_t index : open_) {
      scan_.nodes[index].end = static_cast<std::uint32_t>(scan_.nodes.size());
    }
    return std::nullopt;
  }

 private:
  void skip_past(std::string_view end) {
    const std::size_t found = text_.find(end, at_ + 1);
    at_ = found == std::string_view::npos ? text_.size() : found + end.size();
  }

  static bool is_quote(char c) { return c == '"' || c == '\''; }

  // Past the literal whose opening quote is at `at`, or the end of the text.
  std::size_t past_literal(std::size_t at) const {
    const std::size_t end = text_.find(text_[at], at + 1);
    return end == std::string_view::npos ? text_.size() : end + 1;
  }

  // Past the first `end` from `at` on, or the end of the text.
  std::size_t past(std::size_t at, std::string_view end) const {
    const std::size_t found = text_.find(end, at);
    return found == std::string_view::npos ? text_.size() : found + end.size();
  }

  // A declaration (`<!DOCTYPE …>` and the like), read as the XML grammar reads it: a quoted
  // literal is read whole, and so are the comments and processing instructions of the internal
  // subset, so a `]` or `>` inside any of them ends nothing. The subset's entities are kept for
  // their references to be replaced; they may not hold markup.
  std::optional<std::string> declaration() {
    const std::size_t size = text_.size();
    std::size_t at = at_ + 2;
    while (at < size && text_[at] != '>' && text_[at] != '[') {
      at = is_quote(text_[at]) ? past_literal(at) : at + 1;
    }
    if (at < size && text_[at] == '[') {
      ++at;
      while (at < size && text_[at] != ']') {
        if (clock_.past()) return clock_.refusal();
        const std::string_view rest = text_.substr(at);
        if (rest.starts_with("<!--")) {
          at = past(at + 4, "-->");
        } else if (rest.starts_with("<?")) {
          at = past(at + 2, "?>");
        } else if (rest.starts_with(kEntity)) {
          at += kEntity.size();
          if (std::optional<std::string> refusal = entity_declaration(at)) return refusal;
        } else if (is_quote(text_[at])) {
          at = past_literal(at);
        } else {
          ++at;
        }
      }
      while (at < size && text_[at] != '>') ++at;
    }
    at_ = std::min(at + 1, size);
    return std::nullopt;
  }

  static constexpr std::string_view kEntity = "<!ENTITY";

  // An entity's declaration after "<!ENTITY": its name and, when it is internal, its value,
  // declared; `at` moves past the value. An external one is left to the subset's walk.
  std::optional<std::string> entity_declaration(std::size_t& at) {
    const std::size_t size = text_.size();
    const auto spaces = [&] {
      while (at < size && is_space(text_[at])) ++at;
    };
    spaces();
    const bool parameter = at < size && text_[at] == '%';
    if (parameter) ++at;
    spaces();
    const std::size_t name_begin = at;
    while (at < size && !is_space(text_[at]) && !is_quote(text_[at]) && text_[at] != '>') ++at;
    const std::string_view name = text_.substr(name_begin, at - name_begin);
    spaces();
    if (at >= size || !is_quote(text_[at])) return std::nullopt;
    const std::size_t close = text_.find(text_[at], at + 1);
    const std::size_t value_end = close == std::string_view::npos ? size : close;
    const std::string_view value = text_.substr(at + 1, value_end - at - 1);
    at = std::min(value_end + 1, size);
    return scan_.entities.declare(name, value, parameter);
  }

  std::string_view name_at() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != '/' && text_[at_] != '>' &&
           text_[at_] != '=') {
      ++at_;
    }
    return text_.substr(begin, at_ - begin);
  }

  void skip_spaces() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  // False once the references pass their limit: the walk ends there.
  bool add_ref(Node& node, std::string_view id) {
    if (scan_.references() >= kMaxSvgReferences) return false;
    if (id.empty()) return true;
    scan_.ref_names.push_back(id);
    ++node.ref_count;
    return true;
  }

  static std::string too_many_references() {
    return fmt::format("more than {} references", kMaxSvgReferences);
  }

  std::optional<std::string> attribute(std::uint32_t index, std::string_view element,
                                       std::string_view name, std::string_view value) {
    Node& node = scan_.nodes[index];
    if (index == 0) root_attribute(name, value);
    name = local_name(name);
    if (name == "id") {
      // The renderer refuses an attribute given twice; the scan need not keep such ids.
      if (id_owner_ == index) return std::string("an element with more than one id");
      id_owner_ = index;
      scan_.ids.emplace(IdKey(value), index);
    } else if (name == "href") {
      if (value.starts_with("#") && !add_ref(node, value.substr(1))) return too_many_references();
      if ((element == "image" || element == "feImage") && value.starts_with("data:")) {
        return embedded_image(value, scan_);
      }
    } else if (name == "style") {
      std::size_t begin = 0;
      while (begin < value.size()) {
        std::size_t end = value.find(';', begin);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view declaration = value.substr(begin, end - begin);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos &&
            opens_layer(trimmed(declaration.substr(0, colon)), declaration.substr(colon + 1))) {
          node.weight = 1;
        }
        begin = end + 1;
      }
    } else if (opens_layer(name, value)) {
      node.weight = 1;
    }
    if (name == "href") return std::nullopt;
    std::optional<std::string> refusal;
    for_each_url_ref(value, [&](std::string_view id) {
      if (clock_.past()) {
        refusal = clock_.refusal();
      } else if (!add_ref(node, id)) {
        refusal = too_many_references();
      }
      return !refusal;
    });
    return refusal;
  }

  void root_attribute(std::string_view name, std::string_view value) {
    if (name == "width") {
      scan_.root.width = value;
    } else if (name == "height") {
      scan_.root.height = value;
    } else if (name == "viewBox") {
      scan_.root.view_box = value;
    } else if (local_name(name) == "style") {
      scan_.root_size_unsure = true;
    }
  }

  // A start tag: the element, its attributes, and for a stylesheet its text.
  std::optional<std::string> element() {
    ++at_;
    const std::string_view qualified = name_at();
    const std::string_view name = local_name(qualified);
    if (scan_.nodes.empty() ? name != "svg" : name == "style") scan_.root_size_unsure = true;
    const bool referenced_only = one_of(kReferencedOnly, name);
    if (!referenced_only && hidden_open_ == 0 && ++scan_.drawn_in_place > kMaxSvgDrawnElements) {
      return too_many_drawn();
    }
    if (scan_.nodes.size() >= kMaxSvgElements) {
      return fmt::format("more than {} elements", kMaxSvgElements);
    }
    const auto index = static_cast<std::uint32_t>(scan_.nodes.size());
    scan_.nodes.push_back(Node{});
    Node& node = scan_.nodes.back();
    node.first_ref = static_cast<std::uint32_t>(scan_.ref_names.size());
    node.referenced_only = referenced_only;
    node.is_filter = name == "filter";
    if (one_of(kSurfaceElements, name)) node.weight = 1;
    // A filter keeps the result of each of its primitives until it is done, and a primitive
    // makes a converted copy of its input beside its result.
    if (!open_.empty() && name.starts_with("fe") && scan_.nodes[open_.back()].is_filter) {
      scan_.nodes[open_.back()].weight += kSurfacesPerFilterStep;
    }
    bool closed = false;
    while (at_ < text_.size()) {
      if (clock_.past()) return clock_.refusal();
      skip_spaces();
      if (at_ >= text_.size()) break;
      if (text_[at_] == '>') {
        ++at_;
        break;
      }
      if (text_[at_] == '/') {
        closed = true;
        ++at_;
        continue;
      }
      const std::string_view attribute_name = name_at();
      if (attribute_name.empty()) {
        ++at_;  // a stray character; the renderer's parser judges the markup
        continue;
      }
      skip_spaces();
      std::string_view value;
      if (at_ < text_.size() && text_[at_] == '=') {
        ++at_;
        skip_spaces();
        if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
          const char quote = text_[at_];
          const std::size_t end = text_.find(quote, at_ + 1);
          if (end == std::string_view::npos) {
            at_ = text_.size();
            break;
          }
          value = text_.substr(at_ + 1, end - at_ - 1);
          at_ = end + 1;
        } else {
          value = name_at();
        }
      }
      if (std::optional<std::string> refusal = scan_.entities.expand(value)) return refusal;
      if (std::optional<std::string> refusal = attribute(index, name, attribute_name, value)) {
        return refusal;
      }
    }
    if (closed) {
      scan_.nodes[index].end = index + 1;
      return std::nullopt;
    }
    open_.push_back(index);
    if (scan_.nodes[index].referenced_only) ++hidden_open_;
    if (name == "style") return stylesheet(qualified);
    return std::nullopt;
  }

  std::optional<std::string> stylesheet(std::string_view qualified) {
    const std::string close = "</" + std::string(qualified);
    const std::size_t end = std::min(text_.find(close, at_), text_.size());
    std::string_view css = text_.substr(at_, end - at_);
    if (std::optional<std::string> refusal = scan_.entities.expand(css)) return refusal;
    for (std::string_view property : {"filter", "mask", "clip-path", "opacity", "mix-blend-mode"}) {
      if (css.find(property) != std::string_view::npos) scan_.css_layers = true;
    }
    std::optional<std::string> refusal;
    for_each_url_ref(css, [&](std::string_view id) {
      if (clock_.past()) {
        refusal = clock_.refusal();
      } else if (scan_.references() >= kMaxSvgReferences) {
        refusal = too_many_references();
      } else {
        scan_.css_refs.push_back(id);
      }
      return !refusal;
    });
    at_ = end;
    return refusal;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Scan& scan_;
  ScanClock& clock_;
  std::vector<std::uint32_t> open_;
  // How many of the open elements are drawn only when referred to (kReferencedOnly): while one
  // is open, what it holds is not drawn where it stands.
  std::uint32_t hidden_open_ = 0;
  // The last element that had an id: a second id on it is refused.
  std::uint32_t id_owner_ = kNoNode;
};

// The most layers on one path from each element down its subtree and through its references,
// and the elements it draws; a reference back into the path (which the renderer refuses to
// draw) adds nothing.
class CostWalk {
 public:
  CostWalk(const Scan& scan, ScanClock& clock)
      : scan_(scan),
        clock_(clock),
        state_(scan.nodes.size(), State::New),
        layers_(scan.nodes.size(), 0),
        drawn_(scan.nodes.size(), 0) {}

  // The cost of the nodes drawn where they stand (those of the top level and their subtrees);
  // none once the scan passes its CPU time.
  std::optional<SvgCost> run(std::uint32_t stylesheet) {
    stylesheet_ = stylesheet;
    SvgCost cost;
    for (std::uint32_t index = 0; index < scan_.nodes.size(); index = scan_.nodes[index].end) {
      if (scan_.nodes[index].referenced_only) continue;
      if (!visit(index)) return std::nullopt;
      cost.layers = std::max(cost.layers, layers_[index]);
      cost.drawn_elements = add(cost.drawn_elements, drawn_[index]);
    }
    return cost;
  }

 private:
  enum class State : std::uint8_t { New = 0, OnPath = 1, Done = 2 };

  struct Frame {
    std::uint32_t node;
    std::uint32_t next_child;  // the next child to visit, or the node's end once they are done
    std::uint32_t next_ref;    // references visited so far
    bool stylesheet_done;
  };

  static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return std::min(a + b, kMaxSvgDrawnElements + 1);
  }

  // Whether the stylesheet's properties may reach the element where it stands.
  bool styled(std::uint32_t index) const { return !scan_.nodes[index].referenced_only; }

  // False once the scan passes its CPU time.
  bool visit(std::uint32_t root) {
    if (state_[root] != State::New) return true;
    std::vector<Frame> path;
    auto enter = [&](std::uint32_t index) {
      state_[index] = State::OnPath;
      layers_[index] = 0;
      drawn_[index] = 1;
      path.push_back(Frame{index, index + 1, 0, stylesheet_ == kNoNode || !styled(index)});
    };
    enter(root);
    while (!path.empty()) {
      if (clock_.past()) return false;
      Frame& frame = path.back();
      const Node& node = scan_.nodes[frame.node];
      std::optional<std::uint32_t> next;
      if (frame.next_child < node.end) {
        const std::uint32_t child = frame.next_child;
        frame.next_child = std::max(scan_.nodes[child].end, child + 1);
        if (!scan_.nodes[child].referenced_only) next = child;
      } else if (frame.next_ref < node.ref_count) {
        next = scan_.refs[node.first_ref + frame.next_ref++];
      } else if (!frame.stylesheet_done) {
        frame.stylesheet_done = true;
        next = stylesheet_;
      } else {
        const std::uint32_t done = frame.node;
        state_[done] = State::Done;
        std::uint32_t own = node.weight;
        if (scan_.css_layers && styled(done)) own = std::max<std::uint32_t>(own, 1);
        layers_[done] = std::min(layers_[done] + own, kMaxSvgLayers + 1);
        path.pop_back();
        if (!path.empty()) take(path.back().node, done);
        continue;
      }
      if (!next || *next == kNoNode) continue;
      if (state_[*next] == State::Done) {
        take(frame.node, *next);
      } else if (state_[*next] == State::New) {
        enter(*next);
      }
    }
    return true;
  }

  void take(std::uint32_t parent, std::uint32_t child) {
    layers_[parent] = std::max(layers_[parent], layers_[child]);
    drawn_[parent] = add(drawn_[parent], drawn_[child]);
  }

  const Scan& scan_;
  ScanClock& clock_;
  std::uint32_t stylesheet_ = kNoNode;
  std::vector<State> state_;
  std::vector<std::uint32_t> layers_;
  std::vector<std::uint64_t> drawn_;
};

}  // namespace

qor::Expected<SvgCost> svg_cost(std::span<const std::uint8_t> bytes,
                                const std::atomic<bool>* cancelled) {
  Scan scan;
  ScanClock clock(cancelled);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> refusal = TagWalk(text, scan, clock).run()) {
    return Result::failure(std::move(*refusal));
  }
  // The stylesheet's references hang off one node that every drawn element refers to.
  std::uint32_t stylesheet = kNoNode;
  if (!scan.css_refs.empty()) {
    stylesheet = static_cast<std::uint32_t>(scan.nodes.size());
    Node node;
    node.end = stylesheet + 1;
    node.referenced_only = true;
    node.first_ref = static_cast<std::uint32_t>(scan.ref_names.size());
    node.ref_count = static_cast<std::uint32_t>(scan.css_refs.size());
    scan.ref_names.insert(scan.ref_names.end(), scan.css_refs.begin(), scan.css_refs.end());
    scan.nodes.push_back(node);
  }
  scan.refs.reserve(scan.ref_names.size());
  for (std::string_view name : scan.ref_names) {
    if (clock.past()) return Result::failure(clock.refusal());
    const auto found = scan.ids.find(IdKey(name));
    scan.refs.push_back(found == scan.ids.end() ? kNoNode : found->second);
  }
  const std::optional<SvgCost> walked = CostWalk(scan, clock).run(stylesheet);
  if (!walked) return Result::failure(clock.refusal());
  SvgCost cost = *walked;
  cost.image_pixels = scan.image_pixels;
  const SvgRootSize& root = scan.root;
  const bool entity = (root.width.find('&') != std::string_view::npos ||
                       root.height.find('&') != std::string_view::npos ||
                       root.view_box.find('&') != std::string_view::npos);
  if (!scan.root_size_unsure && !entity) {
    if (const std::optional<SvgDeclaredSize> declared = svg_declared_size(root)) {
      cost.declared_width = declared->pixels.width;
      cost.declared_height = declared->pixels.height;
      cost.declared_follows_resolution = declared->follows_resolution;
    }
  }
  if (cost.layers > kMaxSvgLayers) {
    return Result::failure(
        fmt::format("more than {} layers and filter results at once", kMaxSvgLayers));
  }
  if (cost.drawn_elements > kMaxSvgDrawnElements) return Result::failure(too_many_drawn());
  // The renderer decodes an embedded image and keeps a copy of its pixels.
  if (cost.image_pixels * 2 > kSvgSurfacePixels / 2) {
    return Result::failure(fmt::format("embedded images of {} pixels: more than {}",
                                       cost.image_pixels, kSvgSurfacePixels / 4));
  }
  return cost;
}

std::uint64_t svg_drawing_pixels(const SvgCost& cost) noexcept {
  // The drawing, its layers, and the copy the decoder turns it into.
  const std::uint64_t surfaces = std::uint64_t{cost.layers} + 2;
  const std::uint64_t left = kSvgSurfacePixels - std::min(cost.image_pixels * 2, kSvgSurfacePixels);
  return std::max<std::uint64_t>(1, std::min(kFreeImagePixels, left / surfaces));
}

}  // namespace qor_toolkit_gtk
