// The list of GTK corrections: each correction is made on every GTK before the one that fixed
// the behaviour and on none from it, and each record says what it corrects.
#include "corrections/gtk_corrections.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qor/panic.hpp"

namespace qor_toolkit_gtk::gtk_corrections_test {
namespace {

TEST(GtkCorrections, AreMadeBeforeTheFixingVersionAndNotFromIt) {
  GtkCorrectionRecord record = gtk_correction(GtkCorrection::ListTabStop);
  record.fixed_in = GtkVersion{4, 12};
  struct Case {
    GtkVersion running;
    bool needed;
  };
  const std::vector<Case> cases = {
      {{4, 8}, true},   {{4, 10}, true},  {{4, 11}, true},
      {{4, 12}, false}, {{4, 16}, false}, {{5, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.running.major) + "." + std::to_string(c.running.minor));
    EXPECT_EQ(correction_needed_on(record, c.running), c.needed);
  }
}

TEST(GtkCorrections, WithoutAFixingVersionAreMadeOnEveryGtk) {
  GtkCorrectionRecord record = gtk_correction(GtkCorrection::ListTabStop);
  record.fixed_in.reset();
  for (const GtkVersion running : {GtkVersion{4, 8}, GtkVersion{4, 16}, GtkVersion{6, 0}}) {
    EXPECT_TRUE(correction_needed_on(record, running));
  }
}

TEST(GtkCorrections, EveryRecordNamesWhatItCorrectsAndWhereItWasSeen) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < gtk_corrections().size(); ++i) {
    const GtkCorrectionRecord& record = gtk_corrections()[i];
    SCOPED_TRACE(std::string(record.name));
    EXPECT_EQ(static_cast<std::size_t>(record.id), i);
    EXPECT_EQ(&gtk_correction(record.id), &record);
    EXPECT_FALSE(record.name.empty());
    EXPECT_TRUE(names.insert(std::string(record.name)).second) << "named twice";
    EXPECT_GE(record.behaviour.size(), 20u) << "a sentence saying what GTK does";
    EXPECT_LE(record.first_seen, record.last_seen);
    EXPECT_GE(record.first_seen, (GtkVersion{4, 8}));
    if (record.fixed_in) {
      EXPECT_GT(*record.fixed_in, record.last_seen) << "fixed after it was last seen";
    }
    // On the GTK the behaviour was last seen on, the correction is made.
    EXPECT_TRUE(correction_needed_on(record, record.last_seen));
  }
  EXPECT_EQ(gtk_corrections().size(), static_cast<std::size_t>(kLastGtkCorrection) + 1);
}

TEST(GtkCorrections, AValueWithoutARecordIsABrokenRule) {
  EXPECT_THROW((void)gtk_correction(
                   static_cast<GtkCorrection>(static_cast<std::size_t>(kLastGtkCorrection) + 1)),
               qor::Panic);
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_corrections_test
