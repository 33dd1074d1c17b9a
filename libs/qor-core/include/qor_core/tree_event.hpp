#pragma once
// Events addressed to element-tree nodes: 54 kinds, the variant index being the kind number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The kind of a node event, its number wherever events are compared, queued or dispatched; each
// is the place of the payload of the same name in `TreeEvent::Payload`.
enum class EventKind : std::uint8_t {
  Clicked = 0,
  TextChanged = 1,
  Submitted = 2,
  Toggled = 3,
  ValueChanged = 4,
  ValueCommitted = 5,
  Selected = 6,
  RowActivated = 7,
  UndoRedo = 8,
  StandardCommand = 9,
  RowsSelected = 10,
  FocusChanged = 11,
  Tapped = 12,
  LinkActivated = 13,
  LongPressed = 14,
  ContextMenuRequested = 15,
  Dragged = 16,
  Pinched = 17,
  Panned = 18,
  Hovered = 19,
  SparePair = 20,
  Resized = 21,
  NavigationBack = 22,
  PresentationChanged = 23,
  KeyPressed = 24,
  SparePairWithFlag = 25,
  WindowResized = 26,
  RouteRequested = 27,
  PresentationAnswered = 28,
  ImageDecoded = 29,
  ImageEncoded = 30,
  CanvasRendered = 31,
  PdfExported = 32,
  Named = 33,
  MenuActivated = 34,
  ToolbarActivated = 35,
  SearchChanged = 36,
  SearchChoiceChanged = 37,
  SpareValue = 38,
  SearchSubmitted = 39,
  Lifecycle = 40,
  CloseRequested = 41,
  ActiveChanged = 42,
  WindowStateChanged = 43,
  RowMoved = 44,
  RegroupRequested = 45,
  RowDeleted = 46,
  MenuToggled = 47,
  RowSwiped = 48,
  CoverClosed = 49,
  SpareFlag = 50,
  RowExpanded = 51,
  TreeRowMoved = 52,
  SelectionChanged = 53,
};

struct TreeEvent {
// Each payload names its kind and compares field by field.
#define QOR_EVENT_PAYLOAD(Name)                       \
  static constexpr EventKind kKind = EventKind::Name; \
  friend bool operator==(const Name&, const Name&) = default;
  struct Clicked {
    QOR_EVENT_PAYLOAD(Clicked)
  };
  struct TextChanged {
    std::string text;
    QOR_EVENT_PAYLOAD(TextChanged)
  };
  struct Submitted {
    QOR_EVENT_PAYLOAD(Submitted)
  };
  struct Toggled {
    bool on = false;
    QOR_EVENT_PAYLOAD(Toggled)
  };
  struct ValueChanged {
    double value = 0;
    QOR_EVENT_PAYLOAD(ValueChanged)
  };
  struct ValueCommitted {
    double value = 0;
    QOR_EVENT_PAYLOAD(ValueCommitted)
  };
  struct Selected {
    std::uint64_t index = 0;
    QOR_EVENT_PAYLOAD(Selected)
  };
  struct RowActivated {
    std::uint64_t index = 0;
    QOR_EVENT_PAYLOAD(RowActivated)
  };
  struct UndoRedo {
    bool redo = false;
    QOR_EVENT_PAYLOAD(UndoRedo)
  };
  // Sent to the window root; the command is cut 0, copy 1, paste 2 or select all 3.
  struct StandardCommand {
    std::uint64_t command = 0;
    QOR_EVENT_PAYLOAD(StandardCommand)
  };
  struct RowsSelected {
    std::vector<std::uint64_t> rows;
    QOR_EVENT_PAYLOAD(RowsSelected)
  };
  struct FocusChanged {
    bool focused = false;
    QOR_EVENT_PAYLOAD(FocusChanged)
  };
  struct Tapped {
    double x = 0, y = 0;
    QOR_EVENT_PAYLOAD(Tapped)
  };
  struct LinkActivated {
    std::string target;
    QOR_EVENT_PAYLOAD(LinkActivated)
  };
  struct LongPressed {
    double x = 0, y = 0;
    QOR_EVENT_PAYLOAD(LongPressed)
  };
  // The point asked at, then a second point the platform may add.
  struct ContextMenuRequested {
    double x = 0, y = 0, x2 = 0, y2 = 0;
    QOR_EVENT_PAYLOAD(ContextMenuRequested)
  };
  struct Dragged {
    double x = 0, y = 0, dx = 0, dy = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_PAYLOAD(Dragged)
  };
  struct Pinched {
    double scale = 1.0, x = 0, y = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_PAYLOAD(Pinched)
  };
  struct Panned {
    double a = 0, b = 0, c = 0, d = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_PAYLOAD(Panned)
  };
  struct Hovered {
    double x = 0, y = 0;
    std::uint8_t phase = 0;
    QOR_EVENT_PAYLOAD(Hovered)
  };
  // The spare kinds no component sends or reads: they hold their number with its payload shape.
  struct SparePair {
    double a = 0, b = 0;
    QOR_EVENT_PAYLOAD(SparePair)
  };
  struct Resized {
    double width = 0, height = 0;
    QOR_EVENT_PAYLOAD(Resized)
  };
  struct NavigationBack {
    bool popped = false;
    QOR_EVENT_PAYLOAD(NavigationBack)
  };
  // A navigation view's presentation as the backend chose it.
  struct PresentationChanged {
    std::uint8_t presentation = 0;
    QOR_EVENT_PAYLOAD(PresentationChanged)
  };
  struct KeyPressed {
    std::string key;
    std::uint64_t modifiers = 0;
    QOR_EVENT_PAYLOAD(KeyPressed)
  };
  struct SparePairWithFlag {
    double a = 0, b = 0;
    std::uint8_t flag = 0;
    QOR_EVENT_PAYLOAD(SparePairWithFlag)
  };
  struct WindowResized {
    double width = 0, height = 0;
    QOR_EVENT_PAYLOAD(WindowResized)
  };
  struct RouteRequested {
    std::string route;
    QOR_EVENT_PAYLOAD(RouteRequested)
  };
  struct PresentationAnswered {
    PresentationAnswer answer;
    std::uint64_t presentation = 0;
    QOR_EVENT_PAYLOAD(PresentationAnswered)
  };
  struct ImageDecoded {
    std::uint64_t request = 0;
    std::variant<ImageInfo, std::uint8_t> result;  // the image, or an error code
    QOR_EVENT_PAYLOAD(ImageDecoded)
  };
  struct ImageEncoded {
    std::variant<Bytes, std::string> result;  // encoded bytes, or an error text
    std::uint64_t request = 0;
    QOR_EVENT_PAYLOAD(ImageEncoded)
  };
  struct CanvasRendered {
    std::uint64_t request = 0;
    std::variant<ImageInfo, std::string> result;  // the image, or an error text
    QOR_EVENT_PAYLOAD(CanvasRendered)
  };
  struct PdfExported {
    std::variant<Bytes, std::string> result;  // PDF bytes, or an error text
    std::uint64_t request = 0;
    QOR_EVENT_PAYLOAD(PdfExported)
  };
  struct Named {
    std::string payload;
    std::string_view name;  // static text
    double value = 0;
    QOR_EVENT_PAYLOAD(Named)
  };
  struct MenuActivated {
    CommandId command = 0;
    QOR_EVENT_PAYLOAD(MenuActivated)
  };
  struct ToolbarActivated {
    ToolbarAction action;
    std::uint64_t item = 0;
    QOR_EVENT_PAYLOAD(ToolbarActivated)
  };
  struct SearchChanged {
    std::string text;
    QOR_EVENT_PAYLOAD(SearchChanged)
  };
  // The scope chosen beside a navigation view's search field.
  struct SearchChoiceChanged {
    std::uint64_t value = 0;
    QOR_EVENT_PAYLOAD(SearchChoiceChanged)
  };
  struct SpareValue {
    std::uint64_t value = 0;
    QOR_EVENT_PAYLOAD(SpareValue)
  };
  struct SearchSubmitted {
    std::string text;
    QOR_EVENT_PAYLOAD(SearchSubmitted)
  };
  struct Lifecycle {
    LifecyclePhase phase = LifecyclePhase::WillLaunch;
    QOR_EVENT_PAYLOAD(Lifecycle)
  };
  struct CloseRequested {
    QOR_EVENT_PAYLOAD(CloseRequested)
  };
  struct ActiveChanged {
    bool active = false;
    QOR_EVENT_PAYLOAD(ActiveChanged)
  };
  struct WindowStateChanged {
    std::uint8_t state = 0;
    QOR_EVENT_PAYLOAD(WindowStateChanged)
  };
  struct RowMoved {
    std::uint64_t from = 0, to = 0;
    QOR_EVENT_PAYLOAD(RowMoved)
  };
  // A sidebar row dropped into another group: the row it lands before, if any, the moved row
  // and the first row of the group.
  struct RegroupRequested {
    std::optional<std::uint64_t> before;
    std::uint64_t moved = 0, start = 0;
    QOR_EVENT_PAYLOAD(RegroupRequested)
  };
  struct RowDeleted {
    std::uint64_t index = 0;
    QOR_EVENT_PAYLOAD(RowDeleted)
  };
  // A native action asked to toggle a menu; the piece answers with its own shown state.
  struct MenuToggled {
    QOR_EVENT_PAYLOAD(MenuToggled)
  };
  struct RowSwiped {
    std::uint64_t index = 0, value = 0;
    std::uint8_t flag = 0;
    QOR_EVENT_PAYLOAD(RowSwiped)
  };
  // A cover finished its dismissal and may be torn down.
  struct CoverClosed {
    QOR_EVENT_PAYLOAD(CoverClosed)
  };
  struct SpareFlag {
    std::uint8_t flag = 0;
    QOR_EVENT_PAYLOAD(SpareFlag)
  };
  struct RowExpanded {
    std::uint64_t row = 0;
    bool expanded = false;
    QOR_EVENT_PAYLOAD(RowExpanded)
  };
  struct TreeRowMoved {
    std::optional<std::uint64_t> parent;
    std::optional<std::uint64_t> before;
    std::uint64_t row = 0;
    QOR_EVENT_PAYLOAD(TreeRowMoved)
  };
  struct SelectionChanged {
    std::vector<std::uint64_t> positions;
    QOR_EVENT_PAYLOAD(SelectionChanged)
  };
#undef QOR_EVENT_PAYLOAD

  using Payload =
      std::variant<Clicked, TextChanged, Submitted, Toggled, ValueChanged, ValueCommitted, Selected,
                   RowActivated, UndoRedo, StandardCommand, RowsSelected, FocusChanged, Tapped,
                   LinkActivated, LongPressed, ContextMenuRequested, Dragged, Pinched, Panned,
                   Hovered, SparePair, Resized, NavigationBack, PresentationChanged, KeyPressed,
                   SparePairWithFlag, WindowResized, RouteRequested, PresentationAnswered,
                   ImageDecoded, ImageEncoded, CanvasRendered, PdfExported, Named, MenuActivated,
                   ToolbarActivated, SearchChanged, SearchChoiceChanged, SpareValue,
                   SearchSubmitted, Lifecycle, CloseRequested, ActiveChanged, WindowStateChanged,
                   RowMoved, RegroupRequested, RowDeleted, MenuToggled, RowSwiped, CoverClosed,
                   SpareFlag, RowExpanded, TreeRowMoved, SelectionChanged>;
  static_assert(std::variant_size_v<Payload> == 54);

  Payload payload;

  TreeEvent() = default;
  template <class P>
  requires(!std::is_same_v<std::remove_cvref_t<P>, TreeEvent>) TreeEvent(P&& p)
      : payload(std::forward<P>(p)) {}

  EventKind kind() const noexcept { return static_cast<EventKind>(payload.index()); }
  template <class P>
  const P* get_if() const noexcept {
    return std::get_if<P>(&payload);
  }

  friend bool operator==(const TreeEvent&, const TreeEvent&) = default;
};

static_assert(
    []<std::size_t... I>(std::index_sequence<I...>) {
      return (
          (std::variant_alternative_t<I, TreeEvent::Payload>::kKind == static_cast<EventKind>(I)) &&
          ...);
    }(std::make_index_sequence<std::variant_size_v<TreeEvent::Payload>>{}),
    "a payload sits at another place than its kind");

}  // namespace qor_core
