// Image-source records: changes hand back what to reload, and the colour-scheme walk finds only
// live, symbolic, untinted pictures.
#include "qor_contract/image_sources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor_contract {
namespace {

using qor_core::GRef;

GRef new_picture() { return GRef::retain(G_OBJECT(gtk_picture_new())); }

GtkWidget* widget(const GRef& ref) { return GTK_WIDGET(ref.get()); }

void record(const GRef& picture, std::string name, bool symbolic,
            std::optional<qor_core::Color> tint = std::nullopt) {
  ImageSourceRecord entry;
  entry.name = std::move(name);
  entry.symbolic = symbolic;
  entry.tint = tint;
  entry.picture.set(picture.get());
  registry_insert(image_source_registry(), widget(picture), std::move(entry));
}

TEST(ImageSources, AChangeAnswersTheRecordToReloadFrom) {
  const GRef picture = new_picture();
  const qor_core::Color red{1, 0, 0, 1};
  EXPECT_FALSE(
      registry_weak_update(image_source_registry(), widget(picture), image_change::Tint{red}));

  record(picture, "go-home-symbolic", true);
  auto reload =
      registry_weak_update(image_source_registry(), widget(picture), image_change::Tint{red});
  ASSERT_TRUE(reload);
  EXPECT_EQ(reload->tint, red);
  EXPECT_EQ(reload->name, "go-home-symbolic");
  EXPECT_TRUE(reload->symbolic);
  EXPECT_EQ(reload->picture.lock().get(), picture.get());

  reload =
      registry_weak_update(image_source_registry(), widget(picture), image_change::Name{"star"});
  ASSERT_TRUE(reload);
  EXPECT_EQ(reload->name, "star");
  EXPECT_EQ(reload->tint, red) << "a new name keeps the tint";
  EXPECT_EQ(registry_lookup(image_source_registry(), widget(picture))->name, "star");
}

TEST(ImageSources, TheSchemeRefreshFindsLiveSymbolicUntintedPictures) {
  const GRef symbolic = new_picture();
  const GRef tinted = new_picture();
  const GRef coloured = new_picture();
  GRef gone = new_picture();
  record(symbolic, "a-symbolic", true);
  record(tinted, "b-symbolic", true, qor_core::Color{0, 0, 1, 1});
  record(coloured, "c", false);
  // A record whose weak reference outlived its picture is not handed out.
  const GRef holder = new_picture();
  ImageSourceRecord stale;
  stale.name = "d-symbolic";
  stale.symbolic = true;
  stale.picture.set(gone.get());
  registry_insert(image_source_registry(), widget(holder), std::move(stale));
  gone = {};

  const std::vector<SymbolicPicture> found = symbolic_pictures(image_source_registry());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].picture.get(), symbolic.get());
  EXPECT_EQ(found[0].name, "a-symbolic");
}

}  // namespace
}  // namespace qor_contract
