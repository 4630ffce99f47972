#include "framework/deps/registration.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;

// Factories of this registry return the name they were registered under.
using NameRegistry = FunctionRegistry<std::string>;

void RegisterSelfNamed(NameRegistry* registry, const std::string& name) {
  registry->Register(name, [name] { return name; });
}

struct ResolutionCase {
  std::vector<std::string> registered;
  std::string ns;
  std::string name;
  std::string expected;  // the factory's result, or the NOT_FOUND message
  bool found;
};

TEST(FunctionRegistryTest, ResolvesNamesRelativeToNamespace) {
  const std::vector<ResolutionCase> cases = {
      // The innermost enclosing namespace wins, then outer ones, then the
      // plain name.
      {{"Foo"}, "a::b", "Foo", "Foo", true},
      {{"Foo", "::a::Foo"}, "a::b", "Foo", "::a::Foo", true},
      {{"Foo", "::a::Foo", "::a::b::Foo"}, "a::b", "Foo", "::a::b::Foo", true},
      {{"Foo", "::a::Foo", "::a::b::Foo"}, "a::b::c", "Foo", "::a::b::Foo",
       true},
      {{"Foo", "::a::Foo", "::a::b::Foo"}, "a", "Foo", "::a::Foo", true},
      {{"Foo", "::a::Foo", "::a::b::Foo"}, "x", "Foo", "Foo", true},
      {{"Foo", "::a::Foo", "::a::b::Foo"}, "", "Foo", "Foo", true},
      // A sibling namespace is not searched.
      {{"::a::c::Foo"}, "a::b", "Foo",
       "No registered object with name: Foo", false},
      // A leading "::" ignores the namespace.
      {{"::a::Foo"}, "a::b", "::a::Foo", "::a::Foo", true},
      {{"::a::Foo"}, "a::b", "::Foo", "No registered object with name: Foo",
       false},
      {{"::a::Foo", "Foo"}, "a::b", "::Foo", "Foo", true},
      // A partly qualified name is resolved like a plain one.
      {{"::a::b::Foo"}, "a", "b::Foo", "::a::b::Foo", true},
      // An absolute namespace reads like the same namespace.
      {{"::a::Foo"}, "::a::b", "Foo", "::a::Foo", true},
      {{"::a::Foo"}, "", "Foo", "No registered object with name: Foo", false},
      // The framework's own namespaces also register the bare class name.
      {{"::plenthar::Foo"}, "", "Foo", "::plenthar::Foo", true},
      {{"::ostrevin::Foo"}, "x::y", "Foo", "::ostrevin::Foo", true},
      {{"::other::Foo"}, "", "Foo", "No registered object with name: Foo",
       false},
  };
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\" from \"" + c.ns + "\"");
    NameRegistry registry;
    for (const std::string& name : c.registered) {
      RegisterSelfNamed(&registry, name);
    }
    util::StatusOr<std::string> result = registry.Invoke(c.ns, c.name);
    EXPECT_EQ(registry.IsRegistered(c.ns, c.name), c.found);
    if (c.found) {
      ASSERT_TRUE(result.ok()) << result.status();
      EXPECT_EQ(*result, c.expected);
    } else {
      EXPECT_EQ(result.status().code(), absl::StatusCode::kNotFound);
      EXPECT_EQ(result.status().message(), c.expected);
    }
  }
}

TEST(FunctionRegistryTest, NormalisedAndAdjustedNames) {
  EXPECT_EQ(NameRegistry::GetNormalizedName("::a::B"), "a::B");
  EXPECT_EQ(NameRegistry::GetNormalizedName("B"), "B");
  EXPECT_EQ(NameRegistry::GetAdjustedName("plenthar::B"), "B");
  EXPECT_EQ(NameRegistry::GetAdjustedName("plenthar::x::B"), "plenthar::x::B");
  EXPECT_EQ(NameRegistry::GetAdjustedName("a::B"), "a::B");
}

TEST(FunctionRegistryDeathTest, MalformedAndDuplicateNamesAbort) {
  EXPECT_DEATH(
      {
        NameRegistry registry;
        RegisterSelfNamed(&registry, "a::Foo");
      },
      "1 == names.size\\(\\).*A registered class name must be either fully "
      "qualified with a leading :: or unqualified, got: a::Foo\\.");
  EXPECT_DEATH(
      {
        NameRegistry registry;
        RegisterSelfNamed(&registry, "Foo");
        RegisterSelfNamed(&registry, "Foo");
      },
      "Function with name Foo already registered\\.");
  EXPECT_DEATH(
      {
        NameRegistry registry;
        RegisterSelfNamed(&registry, "::a::Foo");
        RegisterSelfNamed(&registry, "::a::Foo");
      },
      "Function with name ::a::Foo already registered\\.");
}

TEST(FunctionRegistryTest, TokensUndoRegistrations) {
  NameRegistry registry;
  RegistrationToken token =
      registry.Register("::plenthar::Foo", [] { return std::string("p"); });
  EXPECT_TRUE(registry.IsRegistered("Foo"));
  EXPECT_TRUE(registry.IsRegistered("plenthar::Foo"));
  token.Unregister();
  EXPECT_FALSE(registry.IsRegistered("Foo"));
  EXPECT_FALSE(registry.IsRegistered("plenthar::Foo"));

  // Once unregistered, the name can be registered again.
  RegistrationToken again =
      registry.Register("::plenthar::Foo", [] { return std::string("q"); });
  EXPECT_EQ(*registry.Invoke("Foo"), "q");
}

TEST(FunctionRegistryTest, UnregisteringKeepsAnUnrelatedShortName) {
  // "Foo" registered on its own stays when "::plenthar::Foo", which found the
  // short name taken, is unregistered.
  NameRegistry registry;
  RegisterSelfNamed(&registry, "Foo");
  RegistrationToken token =
      registry.Register("::plenthar::Foo", [] { return std::string("p"); });
  EXPECT_EQ(*registry.Invoke("Foo"), "Foo");
  token.Unregister();
  ASSERT_TRUE(registry.IsRegistered("Foo"));
  EXPECT_EQ(*registry.Invoke("Foo"), "Foo");
  EXPECT_FALSE(registry.IsRegistered("plenthar::Foo"));
}

TEST(FunctionRegistryTest, FactoryResultsAndArguments) {
  // Arguments reach the factory; a factory that returns a value-or-status has
  // its error handed back unchanged.
  FunctionRegistry<util::StatusOr<int>, int, const std::string&> registry;
  registry.Register("Len", [](int base, const std::string& s)
                               -> util::StatusOr<int> {
    if (base < 0) return absl::InvalidArgumentError("negative base");
    return base + static_cast<int>(s.size());
  });
  util::StatusOr<int> ok = registry.Invoke("Len", 10, std::string("abc"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 13);
  util::StatusOr<int> error = registry.Invoke("", "Len", -1, std::string("x"));
  EXPECT_EQ(error.status(), absl::InvalidArgumentError("negative base"));

  // Owned results move out of the factory.
  FunctionRegistry<std::unique_ptr<int>> owned;
  owned.Register("Seven", [] { return std::make_unique<int>(7); });
  util::StatusOr<std::unique_ptr<int>> seven = owned.Invoke("Seven");
  ASSERT_TRUE(seven.ok());
  EXPECT_EQ(**seven, 7);
}

TEST(FunctionRegistryTest, FactoryMayUseTheRegistry) {
  // The factory runs on its own thread so that a factory that deadlocks on
  // its registry fails the test instead of hanging it. The registry is
  // destroyed only once that thread is done with it; if the thread hangs,
  // the registry is left behind so that it never touches freed memory.
  auto owned = std::make_unique<NameRegistry>();
  NameRegistry* registry = owned.get();
  RegisterSelfNamed(registry, "Inner");
  registry->Register("Outer", [registry] {
    // Lookups and even registration from inside a factory.
    std::string inner = *registry->Invoke("Inner");
    registry->Register("Late", [] { return std::string("late"); });
    return "outer+" + inner + "+" +
           std::to_string(registry->IsRegistered("", "Late"));
  });

  auto done = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = done->get_future();
  std::thread([registry, done] {
    done->set_value(*registry->Invoke("Outer"));
  }).detach();
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    owned.release();
    FAIL() << "a factory that uses its registry blocked";
  }
  EXPECT_EQ(result.get(), "outer+Inner+1");
}

TEST(FunctionRegistryTest, ConcurrentLookupsAndRegistrations) {
  NameRegistry registry;
  RegisterSelfNamed(&registry, "Stable");
  std::vector<std::thread> readers;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        util::StatusOr<std::string> r = registry.Invoke("x", "Stable");
        if (!r.ok() || *r != "Stable") ++failures;
        registry.IsRegistered("x::y", "Moving");
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    registry.Register("::x::Moving", [] { return std::string("m"); })
        .Unregister();
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(registry.IsRegistered("x::Moving"));
}

struct Widget {
  virtual ~Widget() = default;
  virtual std::string Name() const = 0;
};

struct Gear : Widget {
  std::string Name() const override { return "gear"; }
};

TEST(GlobalFactoryRegistryTest, OneRegistryPerKind) {
  using Widgets = GlobalFactoryRegistry<std::unique_ptr<Widget>>;
  EXPECT_EQ(Widgets::functions(), Widgets::functions());
  Unregister registration(Widgets::Register(
      "::ostrevin::Gear", [] { return std::make_unique<Gear>(); }));

  EXPECT_TRUE(Widgets::IsRegistered("Gear"));
  EXPECT_TRUE(Widgets::IsRegistered("::ostrevin::Gear"));
  EXPECT_TRUE(Widgets::IsRegistered("ostrevin::x", "Gear"));
  util::StatusOr<std::unique_ptr<Widget>> gear =
      Widgets::CreateByNameInNamespace("some::where", "Gear");
  ASSERT_TRUE(gear.ok()) << gear.status();
  EXPECT_EQ((*gear)->Name(), "gear");

  util::StatusOr<std::unique_ptr<Widget>> missing =
      Widgets::CreateByNameInNamespace("", "Cog");
  EXPECT_EQ(missing.status(),
            absl::NotFoundError("No registered object with name: Cog"));

  // Another kind is another registry.
  EXPECT_FALSE((GlobalFactoryRegistry<std::unique_ptr<Widget>, int>::
                    IsRegistered("Gear")));

  registration.Reset();
  EXPECT_FALSE(Widgets::IsRegistered("Gear"));
}

TEST(RegistrationTokenTest, RunsItsActionOnce) {
  int runs = 0;
  RegistrationToken token([&runs] { ++runs; });
  token.Unregister();
  token.Unregister();
  EXPECT_EQ(runs, 1);

  RegistrationToken empty;
  empty.Unregister();  // nothing to run
}

TEST(RegistrationTokenTest, MovesTransferTheAction) {
  std::vector<std::string> log;
  RegistrationToken a([&log] { log.push_back("a"); });
  RegistrationToken b([&log] { log.push_back("b"); });

  RegistrationToken moved(std::move(a));
  a.Unregister();  // left empty by the move
  EXPECT_TRUE(log.empty());

  // Assigning over a token drops its action without running it.
  moved = std::move(b);
  b.Unregister();
  EXPECT_TRUE(log.empty());
  RegistrationToken& alias = moved;
  moved = std::move(alias);  // self-assignment keeps the action
  moved.Unregister();
  EXPECT_THAT(log, ElementsAre("b"));
}

TEST(RegistrationTokenTest, CombineRunsAllInOrder) {
  std::vector<int> order;
  std::vector<RegistrationToken> tokens;
  tokens.emplace_back([&order] { order.push_back(1); });
  tokens.emplace_back();
  tokens.emplace_back([&order] { order.push_back(3); });
  RegistrationToken combined = RegistrationToken::Combine(tokens);
  for (RegistrationToken& t : tokens) t.Unregister();  // all left empty
  EXPECT_TRUE(order.empty());
  combined.Unregister();
  combined.Unregister();
  EXPECT_THAT(order, ElementsAre(1, 3));
}

TEST(UnregisterTest, UnregistersWhenDestroyedOrReplaced) {
  std::vector<std::string> log;
  auto token = [&log](std::string name) {
    return RegistrationToken([&log, name] { log.push_back(name); });
  };
  {
    Unregister first(token("first"));
    Unregister second(token("second"));
    Unregister moved(std::move(first));  // "first" now runs once, from moved
    second = std::move(moved);           // runs "second", takes "first"
    EXPECT_THAT(log, ElementsAre("second"));
    second.Reset(token("third"));  // runs "first"
    EXPECT_THAT(log, ElementsAre("second", "first"));
  }
  EXPECT_THAT(log, ElementsAre("second", "first", "third"));
}

}  // namespace
}  // namespace plenthar
