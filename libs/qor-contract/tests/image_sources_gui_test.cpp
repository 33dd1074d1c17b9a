// Image-source records: changes hand back what to reload, and the colour-scheme walk finds only
// live, symbolic, untinted pictures.
#include "qor_contract/image_sources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor_contract::image_sources_gui_test {
namespace {

using qor_core::GRef;

// The tests store records for real GTK pictures in the thread's shared registry, then check what
// an update returns and which pictures the symbolic walk picks. Pictures are held by strong
// references in each test, so dropping one is what makes a record's weak reference go stale.
GRef<GtkWidget> new_picture() { return GRef<GtkWidget>::retain(gtk_picture_new()); }

GtkWidget* widget(const GRef<GtkWidget>& ref) { return ref.get(); }

void record(const GRef<GtkWidget>& picture, std::string name, bool symbolic,
            std::optional<qor_core::Color> tint = std::nullopt) {
  ImageSourceRecord entry;
  entry.name = std::move(name);
  entry.symbolic = symbolic;
  entry.tint = tint;
  // The record holds the picture only weakly, so registering it does not prolong its life.
  entry.picture.set(picture.get());
  image_source_registry().insert(widget(picture), std::move(entry));
}

TEST(ImageSources, AChangeAnswersTheRecordToReloadFrom) {
  const GRef<GtkWidget> picture = new_picture();
  const qor_core::Color red{1, 0, 0, 1};
  // No record exists yet, so the update has nothing to change and answers nullopt.
  EXPECT_FALSE(
      registry_weak_update(image_source_registry(), widget(picture), image_change::Tint{red}));

  record(picture, "go-home-symbolic", true);
  auto reload =
      registry_weak_update(image_source_registry(), widget(picture), image_change::Tint{red});
  ASSERT_TRUE(reload);
  EXPECT_EQ(reload->tint, red);
  EXPECT_EQ(reload->name, "go-home-symbolic");
  EXPECT_TRUE(reload->symbolic);
  // The returned copy must carry a working weak reference of its own to the same picture.
  EXPECT_EQ(reload->picture.lock().get(), picture.get());

  reload =
      registry_weak_update(image_source_registry(), widget(picture), image_change::Name{"star"});
  ASSERT_TRUE(reload);
  EXPECT_EQ(reload->name, "star");
  EXPECT_EQ(reload->tint, red) << "a new name keeps the tint";
  // The stored record changed as well, not just the copy that was handed back.
  EXPECT_EQ(image_source_registry().lookup(widget(picture))->name, "star");
}

TEST(ImageSources, TheSchemeRefreshFindsLiveSymbolicUntintedPictures) {
  const GRef<GtkWidget> symbolic = new_picture();
  const GRef<GtkWidget> tinted = new_picture();
  const GRef<GtkWidget> coloured = new_picture();
  GRef<GtkWidget> gone = new_picture();
  record(symbolic, "a-symbolic", true);
  record(tinted, "b-symbolic", true, qor_core::Color{0, 0, 1, 1});
  record(coloured, "c", false);
  // A record whose weak reference outlived its picture is not handed out.
  const GRef<GtkWidget> holder = new_picture();
  ImageSourceRecord stale;
  stale.name = "d-symbolic";
  stale.symbolic = true;
  stale.picture.set(gone.get());
  // The stale record is filed under a different, living widget. Filed under its own picture, it
  // could be removed when that picture is finalized, and the walk's liveness check would go
  // untested.
  image_source_registry().insert(widget(holder), std::move(stale));
  gone = {};

  const std::vector<SymbolicPicture> found = symbolic_pictures(image_source_registry());
  // Of the four records, one is skipped for its tint, one for not being symbolic and one for its
  // dead picture, which leaves the first.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].picture.get(), symbolic.get());
  EXPECT_EQ(found[0].name, "a-symbolic");
}

}  // namespace
}  // namespace qor_contract::image_sources_gui_test
