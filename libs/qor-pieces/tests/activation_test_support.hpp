#pragma once
// The fixture of the section activation, persistence, route and stack tests: one story of what
// happened, in order — the pages created (title and role), the navigation and sidebar menu
// updates, the detached nodes and the disposals the pages' contents report — and a split view's
// activation state over three sections.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nav/nav_sections.hpp"
#include "nav/section_activation.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/nav/nav_scope.hpp"
#include "qor_reactive/context.hpp"

namespace qor_pieces_test {

// The starter application's own section type: three values, no empty one.
enum class Scene : std::uint8_t { Welcome = 0, Items = 1, Settings = 2 };

inline std::string_view scene_key(Scene scene) {
  constexpr std::string_view kKeys[] = {"welcome", "items", "settings"};
  return kKeys[static_cast<std::size_t>(scene)];
}

inline qor_pieces::SectionKeyParser scene_parser() {
  return qor_pieces::section_parser<Scene>(
      [](std::string_view text) -> std::optional<Scene> {
        for (const Scene scene : {Scene::Welcome, Scene::Items, Scene::Settings}) {
          if (scene_key(scene) == text) return scene;
        }
        return std::nullopt;
      },
      scene_key);
}

// A navigation-state store in memory that counts what it is asked.
class MemoryStore final : public qor_core::NavStateStore {
 public:
  std::optional<std::string> get(std::string_view name) override {
    ++reads;
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void set(std::string_view name, std::string_view text) override {
    saves.emplace_back(name, text);
    values.insert_or_assign(std::string(name), std::string(text));
  }
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, std::string>> saves;
  int reads = 0;
};

inline std::string describe(const qor_core::NavPatch& patch) {
  using P = qor_core::NavPatch;
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, P::Pop>) return "pop";
        if constexpr (std::is_same_v<C, P::SetTitle>) return "title " + c.title.value_or("-");
        if constexpr (std::is_same_v<C, P::SetPopLock>) return fmt::format("pop-lock {}", c.locked);
        if constexpr (std::is_same_v<C, P::SetPresentation>) {
          return fmt::format("presentation {}", static_cast<int>(c.presentation));
        }
        if constexpr (std::is_same_v<C, P::SelectPage>) return fmt::format("select {}", c.index);
        if constexpr (std::is_same_v<C, P::ReorderPages>) return "reorder";
        if constexpr (std::is_same_v<C, P::SetContentListVisible>) {
          return fmt::format("list-visible {}", c.visible);
        }
        if constexpr (std::is_same_v<C, P::SetContentListShown>) {
          return fmt::format("list-shown {}", c.shown);
        }
        if constexpr (std::is_same_v<C, P::Gate>) return fmt::format("gate {}", c.engaged);
        if constexpr (std::is_same_v<C, P::Push>) return fmt::format("push {} {}", c.title, c.flag);
      },
      patch.change);
}

class StoryTest : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view, qor::AnyRef props) {
          if (const auto* page = props.get_if<qor_core::NavPageProps>()) {
            note(fmt::format("page {} role {}", page->title, static_cast<int>(page->role)));
          }
        });
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view, qor::AnyRef update) {
          if (const auto* patch = update.get_if<qor_core::NavPatch>()) {
            patches_.push_back(*patch);
            note("nav " + describe(*patch));
          }
          if (const auto* menu = update.get_if<qor_core::NavMenuUpdate>()) {
            if (const auto* select = std::get_if<qor_core::NavMenuUpdate::Select>(&menu->change)) {
              note(select->index ? fmt::format("menu select {}", *select->index)
                                 : std::string("menu select none"));
            }
          }
        });
  }

  // Adds a line to the story at this point of the backend's log.
  void note(std::string text) { notes_.push_back({calls().size(), std::move(text)}); }

  // What happened since the last `restart`, in order; detached, hidden and shown nodes by name.
  std::vector<std::string> story() const {
    struct Line {
      std::size_t at;
      int rank;  // a note made before a log line was written comes first
      std::string text;
    };
    std::vector<Line> lines;
    for (const auto& [at, text] : notes_) {
      if (at >= from_) lines.push_back({at, 0, text});
    }
    for (std::size_t i = from_; i < calls().size(); ++i) {
      const std::string& call = calls()[i];
      if (call.starts_with("detach ")) {
        lines.push_back({i, 1, call.substr(0, call.find(" from "))});
      } else if (call.starts_with("visible ")) {
        lines.push_back({i, 1, call});
      }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      return a.at != b.at ? a.at < b.at : a.rank < b.rank;
    });
    std::vector<std::string> out;
    for (Line& line : lines) out.push_back(std::move(line.text));
    return out;
  }
  void restart() {
    from_ = calls().size();
    notes_.clear();
    patches_.clear();
  }
  template <class C>
  std::vector<C> patches() const {
    std::vector<C> out;
    for (const qor_core::NavPatch& patch : patches_) {
      if (const auto* c = std::get_if<C>(&patch.change)) out.push_back(*c);
    }
    return out;
  }
  // The selected index a node holds; none when it holds none.
  std::optional<std::uint64_t> marked(NodeId node) {
    const auto snapshot = qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).node_snapshot(node); });
    if (!snapshot || snapshot->selected == ~std::uint64_t{0}) return std::nullopt;
    return snapshot->selected;
  }

 private:
  std::vector<std::pair<std::size_t, std::string>> notes_;
  std::vector<qor_core::NavPatch> patches_;
  std::size_t from_ = 0;
};

// A split view's activation state over the sections welcome, items (listed, push flag 1) and
// settings, whose pages report their disposal to the story.
class SplitViewTest : public StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    nav = kind_node("qor.nav");
    menu = kind_node("qor.nav_menu");
    selection =
        qor_reactive::Signal<qor_pieces::SectionValue>::create(qor_pieces::SectionValue(""));
    gate_open = qor_reactive::Signal<bool>::create(false);
    nav_state = std::make_shared<qor_pieces::NavSectionState>();
    for (const auto& [key, title, flag] :
         {std::tuple{"welcome", "Welcome", 0}, std::tuple{"items", "Items", 1},
          std::tuple{"settings", "Settings", 0}}) {
      add_section(qor_pieces::NavSection(qor_pieces::SectionValue(key), title).flag_byte(flag));
    }
  }
  // A test's page builders may hold the activation state, which holds the pages in turn: the
  // builders go first so that neither outlives the test.
  void TearDown() override {
    nav_state->static_pages.borrow_mut()->clear();
    StoryTest::TearDown();
  }
  void add_section(qor_pieces::NavSection section) {
    const std::string key = section.value.key();
    nav_state->sections.emplace_back(std::in_place_index<0>, std::move(section));
    nav_state->static_pages.borrow_mut()->insert_or_assign(key, page_of(key));
  }
  // A page whose content reports its disposal.
  qor_pieces::PageBuilder page_of(std::string key) {
    return qor::share_fn<qor_core::AnyPiece()>([this, key] {
      qor_reactive::on_cleanup([this, key] { note("dispose " + key); });
      return TestLabel(key).into_any();
    });
  }
  qor_pieces::ActivationState make(qor_pieces::NavMode mode) {
    qor_pieces::NavScope scope = qor_pieces::new_nav_scope(nav);
    return {
        .current_key = cell(std::optional<std::string>()),
        .presentation = cell(mode),
        .pages = cell(std::vector<qor_pieces::PageRecord>()),
        .nav = nav,
        .back_handlers = scope.back_handlers,
        .page_sizes = scope.page_sizes,
        .content_list_shown = cell(false),
        .sidebar = cell(std::optional<NodeId>(menu)),
        .keys = cell(std::vector<std::string>{"welcome", "items", "settings"}),
        .titles = cell(std::vector<std::string>{"Welcome", "Items", "Settings"}),
        .selection = selection,
        .parse_key = qor_pieces::text_section_parser(),
        .nav_state = nav_state,
        .build_owner = build_owner,
        .scope = scope,
        .main_window = root(),
    };
  }
  // Stacked with the content list for Items only and the gate over `gate_open`.
  qor_pieces::ActivationState make_gated() {
    qor_pieces::ActivationState state = make(qor_pieces::NavMode::Stacked);
    state.content_list = true;
    state.stacked_content_list = true;
    state.gate = qor_reactive::with_owner(
        owner, [&] { return qor_reactive::Binding<bool>::from_signal(gate_open); });
    state.has_content_list = qor::share_fn<bool(const std::string&)>(
        [](const std::string& key) { return key == "items"; });
    return state;
  }
  void activate(const qor_pieces::ActivationState& state, std::string_view key) {
    qor_pieces::activate_section(state, key);
    settle();
  }
  template <class T>
  static qor_pieces::SharedCell<T> cell(T value) {
    return std::make_shared<qor::BorrowCell<T>>(std::move(value));
  }
  static NodeId top_page(const qor_pieces::ActivationState& state) {
    return state.pages->borrow()->back().page;
  }
  static std::size_t handlers(const qor_pieces::ActivationState& state) {
    return state.back_handlers->borrow()->size();
  }
  static void call_newest_handler(const qor_pieces::ActivationState& state) {
    const qor_pieces::BackHandler newest = state.back_handlers->borrow()->back();
    (*newest)(false);
  }

  qor_reactive::OwnerKey build_owner = child_owner();
  NodeId nav;
  NodeId menu;
  qor_reactive::Signal<qor_pieces::SectionValue> selection;
  qor_reactive::Signal<bool> gate_open;
  std::shared_ptr<qor_pieces::NavSectionState> nav_state;
};

}  // namespace qor_pieces_test
