#pragma once
// Events addressed to element-tree nodes: 54 kinds, the variant index being the kind number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor_core/images.hpp"
#include "qor_core/lifecycle.hpp"

namespace qor_core {

// The gesture families a node listens for; bubbling gesture events look for them.
enum class GestureKind : std::uint8_t {
  Tap = 0,
  LongPress = 1,
  Drag = 2,
  Hover = 3,
  Pinch = 4,
  Pan = 5
};

// A dialog's answer: a chosen index, a text, several texts, or nothing (closed).
using PresentationAnswer =
    std::variant<std::monostate, std::uint64_t, std::string, std::vector<std::string>>;

namespace toolbar_action {
// A search field's text, sent when the user submits it.
struct Submitted {
  std::string text;
  friend bool operator==(const Submitted&, const Submitted&) = default;
};
}  // namespace toolbar_action
// What a toolbar item reports: a changed text, a submitted text, a toggle state or a number.
using ToolbarAction = std::variant<std::string, toolbar_action::Submitted, bool, double>;

using Bytes = std::vector<std::uint8_t>;

struct TreeEvent {
#define QOR_EVENT_EQ(Name) friend bool operator==(const Name&, const Name&) = default;
  struct Clicked {
    QOR_EVENT_EQ(Clicked)
  };
  struct TextChanged {
    std::string text;
    QOR_EVENT_EQ(TextChanged)
  };
  struct Submitted {
    QOR_EVENT_EQ(Submitted)
  };
  struct Toggled {
    bool on = false;
    QOR_EVENT_EQ(Toggled)
  };
  struct ValueChanged {
    double value = 0;
    QOR_EVENT_EQ(ValueChanged)
  };
  struct ValueCommitted {
    double value = 0;
    QOR_EVENT_EQ(ValueCommitted)
  };
  struct Selected {
    std::uint64_t index = 0;
    QOR_EVENT_EQ(Selected)
  };
  struct RowActivated {
    std::uint64_t index = 0;
    QOR_EVENT_EQ(RowActivated)
  };
  struct UndoRedo {
    bool redo = false;
    QOR_EVENT_EQ(UndoRedo)
  };
  struct Kind9 {
    std::uint64_t value = 0;
    QOR_EVENT_EQ(Kind9)
  };
  struct RowsSelected {
    std::vector<std::uint64_t> rows;
    QOR_EVENT_EQ(RowsSelected)
  };
  struct FocusChanged {
    bool focused = false;
    QOR_EVENT_EQ(FocusChanged)
  };
  struct Tapped {
    double x = 0, y = 0;
    QOR_EVENT_EQ(Tapped)
  };
  struct LinkActivated {
    std::string target;
    QOR_EVENT_EQ(LinkActivated)
  };
  struct LongPressed {
    double x = 0, y = 0;
    QOR_EVENT_EQ(LongPressed)
  };
  struct Kind15 {
    double a = 0, b = 0, c = 0, d = 0;
    QOR_EVENT_EQ(Kind15)
  };
  struct Dragged {
    double x = 0, y = 0, dx = 0, dy = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_EQ(Dragged)
  };
  struct Pinched {
    double scale = 1.0, x = 0, y = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_EQ(Pinched)
  };
  struct Panned {
    double a = 0, b = 0, c = 0, d = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_EQ(Panned)
  };
  struct Hovered {
    double x = 0, y = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_EQ(Hovered)
  };
  struct Kind20 {
    double a = 0, b = 0;
    QOR_EVENT_EQ(Kind20)
  };
  struct Resized {
    double width = 0, height = 0;
    QOR_EVENT_EQ(Resized)
  };
  struct NavigationBack {
    bool popped = false;
    QOR_EVENT_EQ(NavigationBack)
  };
  struct Kind23 {
    std::uint8_t flag = 0;
    QOR_EVENT_EQ(Kind23)
  };
  struct KeyPressed {
    std::string key;
    std::uint64_t modifiers = 0;
    QOR_EVENT_EQ(KeyPressed)
  };
  struct Kind25 {
    double a = 0, b = 0;
    std::uint8_t flag = 0;
    QOR_EVENT_EQ(Kind25)
  };
  struct WindowResized {
    double width = 0, height = 0;
    QOR_EVENT_EQ(WindowResized)
  };
  struct RouteRequested {
    std::string route;
    QOR_EVENT_EQ(RouteRequested)
  };
  struct PresentationAnswered {
    PresentationAnswer answer;
    std::uint64_t presentation = 0;
    QOR_EVENT_EQ(PresentationAnswered)
  };
  struct ImageDecoded {
    std::uint64_t request = 0;
    std::variant<ImageInfo, std::uint8_t> result;  // the image, or an error code
    QOR_EVENT_EQ(ImageDecoded)
  };
  struct ImageEncoded {
    std::variant<Bytes, std::string> result;  // encoded bytes, or an error text
    std::uint64_t request = 0;
    QOR_EVENT_EQ(ImageEncoded)
  };
  struct CanvasRendered {
    std::uint64_t request = 0;
    std::variant<ImageInfo, std::string> result;  // the image, or an error text
    QOR_EVENT_EQ(CanvasRendered)
  };
  struct PdfExported {
    std::variant<Bytes, std::string> result;  // PDF bytes, or an error text
    std::uint64_t request = 0;
    QOR_EVENT_EQ(PdfExported)
  };
  struct Named {
    std::string payload;
    std::string_view name;  // static text
    double value = 0;
    QOR_EVENT_EQ(Named)
  };
  struct MenuActivated {
    CommandId command = 0;
    QOR_EVENT_EQ(MenuActivated)
  };
  struct ToolbarActivated {
    ToolbarAction action;
    std::uint64_t item = 0;
    QOR_EVENT_EQ(ToolbarActivated)
  };
  struct SearchChanged {
    std::string text;
    QOR_EVENT_EQ(SearchChanged)
  };
  struct Kind37 {
    std::uint64_t value = 0;
    QOR_EVENT_EQ(Kind37)
  };
  struct Kind38 {
    std::uint64_t value = 0;
    QOR_EVENT_EQ(Kind38)
  };
  struct SearchSubmitted {
    std::string text;
    QOR_EVENT_EQ(SearchSubmitted)
  };
  struct Lifecycle {
    LifecyclePhase phase = LifecyclePhase::WillLaunch;
    QOR_EVENT_EQ(Lifecycle)
  };
  struct CloseRequested {
    QOR_EVENT_EQ(CloseRequested)
  };
  struct ActiveChanged {
    bool active = false;
    QOR_EVENT_EQ(ActiveChanged)
  };
  struct WindowStateChanged {
    std::uint8_t state = 0;
    QOR_EVENT_EQ(WindowStateChanged)
  };
  struct RowMoved {
    std::uint64_t from = 0, to = 0;
    QOR_EVENT_EQ(RowMoved)
  };
  struct Kind45 {
    std::optional<std::uint64_t> a;
    std::uint64_t b = 0, c = 0;
    QOR_EVENT_EQ(Kind45)
  };
  struct RowDeleted {
    std::uint64_t index = 0;
    QOR_EVENT_EQ(RowDeleted)
  };
  struct Kind47 {
    QOR_EVENT_EQ(Kind47)
  };
  struct RowSwiped {
    std::uint64_t index = 0, value = 0;
    std::uint8_t flag = 0;
    QOR_EVENT_EQ(RowSwiped)
  };
  struct Kind49 {
    QOR_EVENT_EQ(Kind49)
  };
  struct Kind50 {
    std::uint8_t flag = 0;
    QOR_EVENT_EQ(Kind50)
  };
  struct RowExpanded {
    std::uint64_t row = 0;
    bool expanded = false;
    QOR_EVENT_EQ(RowExpanded)
  };
  struct TreeRowMoved {
    std::optional<std::uint64_t> parent;
    std::optional<std::uint64_t> before;
    std::uint64_t row = 0;
    QOR_EVENT_EQ(TreeRowMoved)
  };
  struct SelectionChanged {
    std::vector<std::uint64_t> positions;
    QOR_EVENT_EQ(SelectionChanged)
  };
#undef QOR_EVENT_EQ

  using Payload =
      std::variant<Clicked, TextChanged, Submitted, Toggled, ValueChanged, ValueCommitted, Selected,
                   RowActivated, UndoRedo, Kind9, RowsSelected, FocusChanged, Tapped, LinkActivated,
                   LongPressed, Kind15, Dragged, Pinched, Panned, Hovered, Kind20, Resized,
                   NavigationBack, Kind23, KeyPressed, Kind25, WindowResized, RouteRequested,
                   PresentationAnswered, ImageDecoded, ImageEncoded, CanvasRendered, PdfExported,
                   Named, MenuActivated, ToolbarActivated, SearchChanged, Kind37, Kind38,
                   SearchSubmitted, Lifecycle, CloseRequested, ActiveChanged, WindowStateChanged,
                   RowMoved, Kind45, RowDeleted, Kind47, RowSwiped, Kind49, Kind50, RowExpanded,
                   TreeRowMoved, SelectionChanged>;
  static_assert(std::variant_size_v<Payload> == 54);

  Payload payload;

  TreeEvent() = default;
  template <class P>
  requires(!std::is_same_v<std::remove_cvref_t<P>, TreeEvent>) TreeEvent(P&& p)
      : payload(std::forward<P>(p)) {}

  // The kind number, 0 to 53.
  std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(payload.index()); }
  template <class P>
  const P* get_if() const noexcept {
    return std::get_if<P>(&payload);
  }

  friend bool operator==(const TreeEvent&, const TreeEvent&) = default;
};

static_assert(std::is_same_v<std::variant_alternative_t<33, TreeEvent::Payload>, TreeEvent::Named>);
static_assert(std::is_same_v<std::variant_alternative_t<53, TreeEvent::Payload>,
                             TreeEvent::SelectionChanged>);

}  // namespace qor_core
