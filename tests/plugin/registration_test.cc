// Class identifiers, class registration and its errors, product registration and start-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/plugin.h"
#include "framework/processor.h"
#include "named_plugin.h"

namespace tessel::plugin {
namespace {

// The classes made here get their identifier from the ID, as the checks against uidOf below show.
// Two fakes with the same ID therefore clash in a registration, whatever their names are.
std::shared_ptr<Plugin> fake(const std::string& id, const std::string& name = "Fake") {
  return std::make_shared<testing::namedPlugin>(id, name);
}

// A class whose identifier is given, not derived from its ID.
std::shared_ptr<Plugin> withCid(const std::string& id, const ClassID& cid) {
  Info info;
  info.ID = id;
  info.CID = cid;
  info.Name = id;
  return std::make_shared<testing::namedPlugin>(info);
}

// Gives the identifier a class made by fake(id) should have. The same text gives the same bytes
// each time, so the expected value can be worked out without asking the plugin.
ClassID uidOf(const std::string& id) {
  return testsupport::generateDeterministicUID(id);
}

TEST(ClassIDTest, ValidateUIDRejectsAnEmptyIDAndAnUnsetIdentifier) {
  Info info;
  // This Info lacks both the ID and the identifier, and the ID error comes back, so the ID is
  // checked first.
  EXPECT_TRUE(Is(ValidateUID(info), Error(ErrEmptyPluginID)));
  EXPECT_EQ(ValidateUID(info).Text(), "plugin ID cannot be empty");
  // A single space passes as an ID because only an empty one is refused. The check then moves on
  // to the identifier, which is still unset.
  info.ID = " ";
  EXPECT_TRUE(Is(ValidateUID(info), Error(ErrZeroClassID)));
  EXPECT_EQ(ValidateUID(info).Text(), "plugin class ID cannot be zero");
  // One non-zero byte makes the identifier count as set. Choosing the last of the sixteen shows
  // that the check looks at the whole array.
  info.CID[15] = 1;
  // An Error converts to true when it holds a failure, so EXPECT_FALSE and ASSERT_FALSE on a
  // result mean success here and in the tests below.
  EXPECT_FALSE(ValidateUID(info));
}

TEST(RegisterClassesTest, PublishesTheClassesInOrderAndReplacesEarlierLists) {
  ASSERT_FALSE(RegisterClasses({fake("first", "One"), fake("second", "Two")}));
  // The pointer is kept across the next registration, because the end of the test reads the old
  // list through it.
  const factoryClassList* first = factoryClasses();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].name, "One");
  EXPECT_EQ((*first)[0].cid, uidOf("first"));
  EXPECT_EQ((*first)[1].name, "Two");
  EXPECT_EQ((*first)[1].cid, uidOf("second"));

  ASSERT_FALSE(RegisterClasses({fake("third", "Three")}));
  const factoryClassList* second = factoryClasses();
  // A registration publishes a new list object and leaves the old one as it was. Changing the list
  // in place would give the same pointer and would alter it under a reader.
  ASSERT_NE(second, first);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ((*second)[0].name, "Three");
  // A reader still holding the replaced list keeps a valid one.
  EXPECT_EQ((*first)[1].name, "Two");
}

TEST(RegisterClassesTest, ErrorsCarryTheirTextsAndPublishNothing) {
  // A good list is published first, so that a failed call can be told by this pointer staying the
  // same.
  ASSERT_FALSE(RegisterClasses({fake("kept", "Kept")}));
  const factoryClassList* before = factoryClasses();

  struct errorCase {
    const char* what;
    std::vector<std::shared_ptr<Plugin>> plugins;
    const char* text;
  };
  // The number in a text is the zero-based place of the entry that failed: {a, b, nil} gives 2.
  // For a duplicate it is the later of the two, so {dup, dup} gives 1. IDs are printed in quotes
  // with inner quotes escaped. An empty list has no entry to point at, so its text carries no
  // number.
  const errorCase cases[] = {
      {"empty list", {}, "register classes: at least one plugin is required"},
      {"nil first", {nullptr, fake("a")}, "register class 0: plugin is nil"},
      {"nil later", {fake("a"), fake("b"), nullptr}, "register class 2: plugin is nil"},
      {"empty ID", {fake("")}, "register class 0: plugin ID cannot be empty"},
      {"empty ID later", {fake("a"), fake("")}, "register class 1: plugin ID cannot be empty"},
      {"duplicate", {fake("dup"), fake("dup")}, "register class 1: duplicate class ID for \"dup\""},
      {"duplicate quoted",
       {fake("a"), fake("b\"c"), fake("b\"c")},
       "register class 2: duplicate class ID for \"b\\\"c\""},
      // A constant copied from another class: the IDs differ, the identifiers do not.
      {"same identifier",
       {fake("a"), withCid("b", uidOf("a"))},
       "register class 1: duplicate class ID for \"b\""},
      {"unset identifier",
       {fake("a"), withCid("b", ClassID{})},
       "register class 1: plugin class ID cannot be zero"},
  };
  for (const errorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Error err = RegisterClasses(c.plugins);
    EXPECT_EQ(err.Text(), c.text);
    // Several cases have valid entries ahead of the bad one, and those must not be published
    // either. Comparing pointers also catches a list that was published again with equal contents.
    EXPECT_EQ(factoryClasses(), before);
  }
  // The prefix with the position does not hide the cause: Is still finds ErrEmptyPluginID, so a
  // caller need not parse the text.
  EXPECT_TRUE(Is(RegisterClasses({fake("")}), Error(ErrEmptyPluginID)));
}

// The vendor record is shared by the whole process, so it is put back before each test; otherwise
// a result would depend on which test ran before. The class list is not reset, and tests that
// compare it register their own first.
class RegisterProductTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFactoryInfo(kDefaults); }
  const FactoryInfo kDefaults{"Framework", "https://framework.example", "fw@example.org"};
};

TEST_F(RegisterProductTest, WithoutClassesChangesNothing) {
  ASSERT_FALSE(RegisterClasses({fake("kept")}));
  const factoryClassList* before = factoryClasses();
  Product product;
  product.Name = "Empty";
  product.Factory = {"Someone", "https://someone.example", "someone@example.org"};
  // A product without classes is no error here, whereas RegisterClasses refuses an empty list. The
  // vendor record filled in above must be ignored as well.
  EXPECT_FALSE(Register(product));
  EXPECT_EQ(globalFactoryInfo(), kDefaults);
  EXPECT_EQ(factoryClasses(), before);
}

TEST_F(RegisterProductTest, AVendorRecordReplacesAllThreeFields) {
  Product product;
  product.Name = "P";
  product.Factory.Vendor = "Orrin Project";
  product.Classes = {fake("p.one", "One")};
  ASSERT_FALSE(Register(product));
  // Only Vendor was set, yet the empty URL and e-mail replace the defaults too. The record is
  // taken as a whole, so the fields of two vendors are never mixed.
  EXPECT_EQ(globalFactoryInfo(), (FactoryInfo{"Orrin Project", "", ""}));
  ASSERT_EQ(factoryClasses()->size(), 1u);
  EXPECT_EQ((*factoryClasses())[0].name, "One");
}

TEST_F(RegisterProductTest, AnEmptyVendorRecordKeepsTheDefaults) {
  Product product;
  product.Name = "P";
  product.Classes = {fake("p.one")};
  ASSERT_FALSE(Register(product));
  EXPECT_EQ(globalFactoryInfo(), kDefaults);
}

TEST_F(RegisterProductTest, ErrorsArePrefixedWithTheProductName) {
  Product product;
  product.Name = "Quillon";
  product.Classes = {fake("x"), fake("x")};
  const Error err = Register(product);
  // Two prefixes stack up: the product's name, then the position that RegisterClasses reports.
  EXPECT_EQ(err.Text(), "Quillon: register class 1: duplicate class ID for \"x\"");

  product.Classes = {fake("")};
  EXPECT_TRUE(Is(Register(product), Error(ErrEmptyPluginID)));
}

// Runs last in its process: a failed start-up stays failed.
TEST(MustRegisterTest, FailureIsLoggedAndMarksStartupFailedWithoutThrowing) {
  Product good;
  good.Name = "Good";
  good.Classes = {fake("good")};
  // The good product has to come first: once a start-up has failed, StartupFailed stays true and
  // the next check could not pass.
  EXPECT_TRUE(MustRegister(good));
  EXPECT_FALSE(StartupFailed());

  Product bad;
  bad.Name = "Bad";
  bad.Classes = {fake("bad"), nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(MustRegister(bad));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tessel: Bad: register class 1: plugin is nil\n");
  EXPECT_TRUE(StartupFailed());

  ::testing::internal::CaptureStderr();
  // This form takes a function that builds the product. An exception thrown while building is
  // caught inside the call, logged and turned into false.
  EXPECT_FALSE(MustRegister([]() -> Product { throw std::runtime_error("no product"); }));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start of the text. Whatever follows
  // the first logged line is left open.
  EXPECT_EQ(logged.rfind("tessel: panic in MustRegister: no product\n", 0), 0u) << logged;
}

}  // namespace
}  // namespace tessel::plugin
