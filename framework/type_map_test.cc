/*
 * Exercises the process-wide type registry, which links a C++ type to a name string and an
 * optional pair of serialization functions and can be searched by type id or by name. What a test
 * registers stays in the process, so scenarios use their own empty structs and name strings.
 * Repeated registrations are judged by the stored entry and the captured warnings, and conflicting
 * ones by the text with which a child process dies.
 */
#include "framework/type_map.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/fresh_process_testing.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::HasSubstr;

// The structs are empty because only their type identity matters; keeping them apart stops one
// test's registrations from changing what another finds.
struct RegisteredAtLoad {};
struct NeverRegistered {};
struct RegisteredTwice {};
struct GainsFunctions {};
struct Inconsistent {};
struct OtherWithSameName {};

// No test registers this type itself: the lookups rely on the macro having run before the test
// bodies. The string differs from the C++ name in its namespace, so finding it shows that the
// registered text was returned.
OSTREVIN_REGISTER_TYPE(::plenthar::RegisteredAtLoad,
                       "::ostrevin::RegisteredAtLoad", nullptr, nullptr);

// The stubs are never called here. The tests only look at whether a function was supplied.
absl::Status NoopSerialize(const packet_internal::HolderBase&, std::string*) {
  return absl::OkStatus();
}
absl::Status NoopDeserialize(const std::string&,
                             std::unique_ptr<packet_internal::HolderBase>*) {
  return absl::OkStatus();
}

TEST(TypeMapTest, TypeIdIsTheFullAddressOfTheTypeName) {
  // An id is the address of the type's name, so a narrower integer would cut it off and could give
  // two types the same id.
  static_assert(sizeof(TypeId) == sizeof(void*), "ids are pointer-wide");
  EXPECT_EQ(GetTypeId<RegisteredAtLoad>(),
            reinterpret_cast<std::uintptr_t>(typeid(RegisteredAtLoad).name()));
  EXPECT_NE(GetTypeId<RegisteredAtLoad>(), GetTypeId<NeverRegistered>());
  EXPECT_EQ(GetTypeId<int>(), GetTypeId<int>());
}

TEST(TypeMapTest, LookupByIdAndByName) {
  const std::string* name = OstrevinTypeString<RegisteredAtLoad>();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "::ostrevin::RegisteredAtLoad");
  // Compares pointers, not text: both lookups must lead to the same stored string.
  EXPECT_EQ(OstrevinTypeStringFromTypeId(GetTypeId<RegisteredAtLoad>()), name);
  EXPECT_EQ(OstrevinTypeStringOrDemangled<RegisteredAtLoad>(),
            "::ostrevin::RegisteredAtLoad");

  const OstrevinTypeData* by_name =
      PacketTypeStringToOstrevinTypeData::GetValue(
          "::ostrevin::RegisteredAtLoad");
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name->type_id, GetTypeId<RegisteredAtLoad>());
  // The null functions given to the macro must read back as unset.
  EXPECT_FALSE(by_name->serialize_fn);
  EXPECT_FALSE(by_name->deserialize_fn);
  EXPECT_EQ(PacketTypeStringToOstrevinTypeData::GetValue("::no::Such"),
            nullptr);
}

TEST(TypeMapTest, UnregisteredTypeHasNoEntryAndItsRunTimeName) {
  EXPECT_EQ(OstrevinTypeString<NeverRegistered>(), nullptr);
  EXPECT_EQ(PacketTypeIdToOstrevinTypeData::GetValue(
                GetTypeId<NeverRegistered>()),
            nullptr);
  EXPECT_EQ(OstrevinTypeStringOrDemangled<NeverRegistered>(),
            typeid(NeverRegistered).name());
  // The fallback is the raw typeid name. Under the Itanium C++ ABI that is "i" for int, so the
  // expected value depends on the ABI.
  EXPECT_EQ(OstrevinTypeStringOrDemangled<int>(), "i");
}

TEST(TypeMapTest, IdenticalRegistrationIsIgnoredAndKeepsTheFirst) {
  RegisterOstrevinType<RegisteredTwice>("first.cc:1", "::t::Twice", nullptr,
                                        nullptr);
  // The pointer is kept so that the check after the second call can tell the original entry from
  // an equal replacement.
  const OstrevinTypeData* first =
      PacketTypeIdToOstrevinTypeData::GetValue(GetTypeId<RegisteredTwice>());
  ASSERT_NE(first, nullptr);
  std::vector<std::string> warnings;
  {
    // The capture covers the second registration alone, and the messages are copied out before it
    // ends.
    base::testing::ScopedLogCapture capture;
    RegisterOstrevinType<RegisteredTwice>("second.cc:2", "::t::Twice", nullptr,
                                          nullptr);
    warnings = capture.Messages(google::GLOG_WARNING);
  }
  EXPECT_EQ(PacketTypeIdToOstrevinTypeData::GetValue(
                GetTypeId<RegisteredTwice>()),
            first);
  EXPECT_EQ(first->type_string, "::t::Twice");
  // One warning from each map, both naming the first registration.
  const std::string expected =
      "Ignore ostrevin type registration of type ::t::Twice at second.cc:2, "
      "since type has been registered with serialization functions at "
      "first.cc:1";
  EXPECT_THAT(warnings, ::testing::ElementsAre(expected, expected));
}

// Functions can be added to a type once per process, so both halves run in
// a fresh process: a repeated run would find them already added.
void CheckSerializationFunctionsAreAdded() {
  RegisterOstrevinType<GainsFunctions>("plain.cc:3", "::t::Gains", nullptr,
                                       nullptr);
  std::vector<std::string> warnings;
  {
    base::testing::ScopedLogCapture capture;
    RegisterOstrevinType<GainsFunctions>("full.cc:4", "::t::Gains",
                                         NoopSerialize, NoopDeserialize);
    warnings = capture.Messages(google::GLOG_WARNING);
  }
  const OstrevinTypeData* data =
      PacketTypeStringToOstrevinTypeData::GetValue("::t::Gains");
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->serialize_fn);
  EXPECT_TRUE(data->deserialize_fn);
  // Stops the test when the count is wrong, because the next check reads warnings[0].
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "Redo ostrevin type registration of type ::t::Gains with "
            "serialization function at full.cc:4. It was registered at "
            "plain.cc:3");
}

// The first call registers the bare name, the second adds the functions, and the third must die.
// The expected text names full.cc:4 rather than plain.cc:3, so the second call must also have
// replaced the recorded location.
void AddSerializationFunctionsTwice() {
  RegisterOstrevinType<GainsFunctions>("plain.cc:3", "::t::Gains", nullptr,
                                       nullptr);
  RegisterOstrevinType<GainsFunctions>("full.cc:4", "::t::Gains",
                                       NoopSerialize, NoopDeserialize);
  RegisterOstrevinType<GainsFunctions>("again.cc:5", "::t::Gains",
                                       NoopSerialize, NoopDeserialize);
}

TEST(TypeMapTest, SerializationFunctionsCanBeAddedOnce) {
  base::testing::ExpectInFreshProcess(CheckSerializationFunctionsAreAdded);
  // In this style the child re-executes the test binary instead of continuing from a plain fork,
  // so it does not inherit registrations that this process has already made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(AddSerializationFunctionsTwice(),
               "Attempting to redefine serialization functions of type "
               "::t::Gains, that have been defined at full.cc:4, at "
               "again.cc:5");
}

TEST(TypeMapDeathTest, InconsistentRegistrationsDie) {
  // This is the entry that the cases below clash with. EXPECT_DEATH runs its statement in a child
  // process, so no case alters the maps seen by the next.
  RegisterOstrevinType<Inconsistent>("one.cc:1", "::t::Inconsistent", nullptr,
                                     nullptr);
  // Same type, another name: caught by the map by id.
  EXPECT_DEATH(
      RegisterOstrevinType<Inconsistent>("two.cc:2", "::t::Renamed", nullptr,
                                         nullptr),
      "Check failed: existing_data.type_string == value.type_string Found "
      "inconsistent type strings \\(::t::Inconsistent vs ::t::Renamed\\) "
      "during ostrevin type registration. Previous registration at one.cc:1 "
      "and current registration at two.cc:2");
  // Another type under the same name: caught by the map by string.
  EXPECT_DEATH(RegisterOstrevinType<OtherWithSameName>(
                   "three.cc:3", "::t::Inconsistent", nullptr, nullptr),
               "Check failed: existing_data.type_id == value.type_id Found "
               "inconsistent type ids \\([0-9]+ vs [0-9]+\\) during ostrevin "
               "type registration. Previous definition at one.cc:1 and "
               "current definition at three.cc:3");
  // Only one of the two functions.
  EXPECT_DEATH(RegisterOstrevinType<Inconsistent>(
                   "four.cc:4", "::t::Inconsistent", NoopSerialize, nullptr),
               "Invalid ostrevin type registration at four.cc:4. "
               "Serialization functions should be provided at the same time.");
}

}  // namespace
}  // namespace plenthar
