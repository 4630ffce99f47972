// The registry a shared library keeps its flags in, linked here into a test
// program: registration, lookups, listings and retired flags behave as in
// Abseil's own registry, and so do the clashes it refuses.

#include <dlfcn.h>

#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/reflection.h"
#include "base/commandlineflags.h"
#include "gtest/gtest.h"

// Puts one live int32_t flag and one retired bool flag into the registry during static
// initialisation, then looks them up, lists them, changes the live one and registers both names
// again. The tests share that one registry and the flag's value, so the test that sets the flag
// puts 4 back afterwards. Refused registrations end the process, so they run inside death tests,
// where a child process takes the failure.
ABSL_FLAG(int32_t, private_registry_n, 4, "a number");

namespace {

// Retired before main runs, because the name must be known whichever test comes first; GoogleTest
// runs suites named DeathTest ahead of the others.
const bool kRetired = base::RetiredFlag_bool("private_registry_retired");

TEST(PrivateFlagRegistryTest, LookupsAreThisProgramsOwn) {
  Dl_info info;
  // dladdr returns 0 on failure; otherwise info names the object file that holds the address.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&absl::FindCommandLineFlag), &info),
            0);
  EXPECT_EQ(std::string(info.dli_fname).find("libabsl"), std::string::npos)
      << info.dli_fname;
}

TEST(PrivateFlagRegistryTest, FlagsAreFoundListedAndSetByName) {
  absl::CommandLineFlag* flag =
      absl::FindCommandLineFlag("private_registry_n");
  ASSERT_EQ(flag, &absl::GetFlagReflectionHandle(FLAGS_private_registry_n));
  EXPECT_EQ(absl::FindCommandLineFlag(""), nullptr);
  EXPECT_EQ(absl::FindCommandLineFlag("private_registry_none"), nullptr);

  EXPECT_EQ(SetCommandLineOption("private_registry_n", "9"),
            "private_registry_n set to 9\n");
  EXPECT_EQ(absl::GetFlag(FLAGS_private_registry_n), 9);
  absl::SetFlag(&FLAGS_private_registry_n, 4);

  const auto all = absl::GetAllFlags();
  EXPECT_EQ(all.count("private_registry_n"), 1u);
  EXPECT_EQ(all.count("private_registry_retired"), 0u);
  int visited = 0;
  // ForEachFlag also visits retired flags, which GetAllFlags leaves out, so the count here reaches
  // 2 although the map above holds just one of the two names.
  absl::flags_internal::ForEachFlag([&](absl::CommandLineFlag& f) {
    if (f.Name() == "private_registry_n" ||
        f.Name() == "private_registry_retired") {
      ++visited;
    }
  });
  EXPECT_EQ(visited, 2);
}

TEST(PrivateFlagRegistryTest, RetiredFlagsAreKnownButHaveNoValue) {
  ASSERT_TRUE(kRetired);
  absl::CommandLineFlag* flag =
      absl::FindCommandLineFlag("private_registry_retired");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->IsRetired());
  EXPECT_TRUE(flag->IsOfType<bool>());
  std::string error;
  EXPECT_FALSE(flag->ParseFrom("true", &error));
  CommandLineFlagInfo info;
  EXPECT_FALSE(GetCommandLineFlagInfo("private_registry_retired", &info));
  // Retired again with the same type, as a program and a library may both do.
  EXPECT_TRUE(base::RetiredFlag_bool("private_registry_retired"));
  // Static, since the registry may refer to the object after this test body has returned.
  static absl::flags_internal::RetiredFlag<bool> again;
  again.Retire("private_registry_retired");
}

TEST(PrivateFlagRegistryDeathTest, ClashesAreFatal) {
  EXPECT_DEATH(absl::flags_internal::RegisterCommandLineFlag(
                   *absl::FindCommandLineFlag("private_registry_n"), "other.cc"),
               "Flag 'private_registry_n' was defined more than once");
  // The type matches the live flag's int32_t, so the clash is retired against normal, not one of
  // types.
  EXPECT_DEATH(
      {
        static absl::flags_internal::RetiredFlag<int32_t> retired;
        retired.Retire("private_registry_n");
      },
      "Retired flag 'private_registry_n' was defined normally");
  EXPECT_DEATH(
      {
        static absl::flags_internal::RetiredFlag<int32_t> retired;
        retired.Retire("private_registry_retired");
      },
      "Flag 'private_registry_retired' was defined more than once but with "
      "differing types");
}

}  // namespace
