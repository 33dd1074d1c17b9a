/*
 * Checks type identity and the two type-erased holders that report it. The sample types sit in
 * outer namespaces so their qualified names can be compared, and one of them overrides its name by
 * specialization. For AnyBox, a counter of live objects follows ownership through construction,
 * move, replacement and reset; for AnyRef, comparing addresses shows that the record is borrowed,
 * not copied.
 */
#include "qor/type_id.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "qor/any_box.hpp"

namespace qorapp::model {
struct Scene {};
}  // namespace qorapp::model

namespace qor_base_test {
struct Plain {};
template <class T>
struct Wrapper {};
struct Renamed {};
}  // namespace qor_base_test

// Has to be declared before the first use that would instantiate the primary template for this
// type.
template <>
struct qor::TypeName<qor_base_test::Renamed> {
  static constexpr std::string_view value = "Shown";
};

namespace type_id_test {
namespace {

TEST(TypeId, ReadableNamesAreQualifiedCppNames) {
  // Compile-time: the name is usable in constant expressions.
  static_assert(qor::type_id<qorapp::model::Scene>()->name == "qorapp::model::Scene");
  struct Case {
    std::string_view actual;
    std::string_view expected;
  };
  const Case cases[] = {
      {qor::type_id<qorapp::model::Scene>()->name, "qorapp::model::Scene"},
      {qor::type_id<qor_base_test::Plain>()->name, "qor_base_test::Plain"},
      {qor::type_id<int>()->name, "int"},
      {qor::type_id<double>()->name, "double"},
      {qor::type_id<qor_base_test::Wrapper<int>>()->name, "qor_base_test::Wrapper<int>"},
      {qor::type_id<qor_base_test::Renamed>()->name, "Shown"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(TypeId, IdentityIsPerTypeIgnoringCvRef) {
  // These compare the descriptor pointers, not the names: one address stands for a type.
  EXPECT_EQ(qor::type_id<int>(), qor::type_id<const int&>());
  EXPECT_EQ(qor::type_id<qor_base_test::Plain>(), qor::type_id<qor_base_test::Plain&&>());
  EXPECT_NE(qor::type_id<int>(), qor::type_id<unsigned>());
  EXPECT_NE(qor::type_id<qor_base_test::Wrapper<int>>(),
            qor::type_id<qor_base_test::Wrapper<long>>());
}

// The counter must outlive every instance, because the destructor writes through the pointer.
// Deleting the copy constructor also leaves no implicit move, so a box has to construct the value
// in place.
struct Counted {
  explicit Counted(int* live, int value) : live(live), value(value) { ++*live; }
  Counted(const Counted&) = delete;
  ~Counted() { --*live; }
  int* live;
  int value;
};

TEST(AnyBox, OwnsItsValueAndChecksTheTypeOnEveryRead) {
  int live = 0;
  {
    qor::AnyBox box = qor::AnyBox::make<Counted>(&live, 5);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(box.type(), qor::type_id<Counted>());
    ASSERT_NE(box.get_if<Counted>(), nullptr);
    EXPECT_EQ(box.get_if<Counted>()->value, 5);
    EXPECT_EQ(box.get_if<int>(), nullptr);

    // A write through the typed pointer keeps the allocation.
    Counted* before = box.get_if<Counted>();
    before->value = 6;
    qor::AnyBox moved = std::move(box);
    EXPECT_FALSE(box);
    EXPECT_EQ(box.type(), nullptr);
    EXPECT_EQ(box.get_if<Counted>(), nullptr);
    // The same address after the move: only ownership changes hands, so a pointer taken earlier
    // stays usable.
    EXPECT_EQ(moved.get_if<Counted>(), before);
    EXPECT_EQ(std::as_const(moved).get_if<Counted>()->value, 6);
    EXPECT_EQ(live, 1);

    // Assigning over a filled box destroys the old value at once, so the counter drops from 1 to 0
    // before the scope ends.
    moved = qor::AnyBox::make<std::string>("text");
    EXPECT_EQ(live, 0);
    EXPECT_EQ(*moved.get_if<std::string>(), "text");
  }
  {
    qor::AnyBox box = qor::AnyBox::make<Counted>(&live, 1);
    box.reset();
    EXPECT_EQ(live, 0);
    qor::AnyBox only_move = qor::AnyBox::make<std::unique_ptr<int>>(std::make_unique<int>(3));
    EXPECT_EQ(**only_move.get_if<std::unique_ptr<int>>(), 3);
  }
  // A moved-from or reset box that destroyed its value again would push this below zero.
  EXPECT_EQ(live, 0);
}

TEST(AnyRef, BorrowsARecordWithItsIdentity) {
  qorapp::model::Scene scene;
  qor::AnyRef ref(scene);
  EXPECT_EQ(ref.type(), qor::type_id<qorapp::model::Scene>());
  EXPECT_EQ(ref.get_if<qorapp::model::Scene>(), &scene);
  EXPECT_EQ(ref.get_if<qor_base_test::Plain>(), nullptr);
  qor::AnyRef copy = ref;
  EXPECT_EQ(copy.get_if<qorapp::model::Scene>(), &scene);
}

}  // namespace
}  // namespace type_id_test
