#include "framework/tool/callback_handle_table.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using Ints = std::vector<int>;

TEST(CallbackHandleTableTest, LooksUpLiveObjectOfItsType) {
  auto ints = std::make_shared<Ints>();
  CallbackHandle handle = CallbackHandleTable::Register(ints);
  ASSERT_TRUE(handle.registered());
  EXPECT_TRUE(CallbackHandleTable::IsLive(handle.text()));
  EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(handle.text()), ints);
  // The handle is not usable as another type, not even a related one.
  EXPECT_EQ(CallbackHandleTable::Lookup<std::vector<long>>(handle.text()),
            nullptr);
  EXPECT_EQ(CallbackHandleTable::Lookup<std::vector<unsigned>>(handle.text()),
            nullptr);

  // Two registrations of one object get distinct handles.
  CallbackHandle second = CallbackHandleTable::Register(ints);
  EXPECT_NE(second.text(), handle.text());
  EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(second.text()), ints);
}

TEST(CallbackHandleTableTest, RefusesMalformedAndForgedHandles) {
  auto ints = std::make_shared<Ints>();
  CallbackHandle handle = CallbackHandleTable::Register(ints);
  const std::string& text = handle.text();

  std::string other_secret = text;
  other_secret.back() = other_secret.back() == '0' ? '1' : '0';
  std::string other_id = text;
  other_id[7] = other_id[7] == 'f' ? 'e' : 'f';
  std::string upper_case = text;
  for (char& c : upper_case) c = static_cast<char>(toupper(c));

  for (const std::string& forged : {
           std::string(),
           std::string("0x0"),
           std::string("0x7ffd5e8c1a20"),
           text.substr(0, text.size() - 1),
           text + "0",
           " " + text,
           upper_case,
           other_secret,
           other_id,
           std::string(text.size(), 'z'),
       }) {
    SCOPED_TRACE(forged);
    EXPECT_FALSE(CallbackHandleTable::IsLive(forged));
    EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(forged), nullptr);
  }
  // The genuine text still works.
  EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(text), ints);
}

TEST(CallbackHandleTableTest, StaleHandles) {
  auto ints = std::make_shared<Ints>();
  CallbackHandle handle = CallbackHandleTable::Register(ints);
  const std::string text = handle.text();

  // Unregistered: stale even though the object lives, and a new
  // registration does not revive the old text.
  handle.Reset();
  EXPECT_FALSE(handle.registered());
  EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(text), nullptr);
  CallbackHandle renewed = CallbackHandleTable::Register(ints);
  EXPECT_NE(renewed.text(), text);
  EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(text), nullptr);

  // The object is gone: the table held only a weak reference.
  const std::string renewed_text = renewed.text();
  ints.reset();
  EXPECT_FALSE(CallbackHandleTable::IsLive(renewed_text));
  EXPECT_EQ(CallbackHandleTable::Lookup<Ints>(renewed_text), nullptr);

  // Going out of scope unregisters.
  std::string scoped_text;
  auto scoped_ints = std::make_shared<Ints>();
  {
    CallbackHandle scoped = CallbackHandleTable::Register(scoped_ints);
    scoped_text = scoped.text();
    EXPECT_TRUE(CallbackHandleTable::IsLive(scoped_text));
  }
  EXPECT_FALSE(CallbackHandleTable::IsLive(scoped_text));
}

TEST(CallbackHandleTableTest, MovingKeepsOneRegistration) {
  auto ints = std::make_shared<Ints>();
  CallbackHandle first = CallbackHandleTable::Register(ints);
  const std::string text = first.text();

  CallbackHandle moved(std::move(first));
  EXPECT_FALSE(first.registered());  // NOLINT(bugprone-use-after-move)
  first.Reset();                     // a moved-from handle unregisters nothing
  EXPECT_EQ(moved.text(), text);
  EXPECT_TRUE(CallbackHandleTable::IsLive(text));

  // Assigning over a registered handle unregisters its old object.
  CallbackHandle other = CallbackHandleTable::Register(std::make_shared<int>(1));
  const std::string other_text = other.text();
  auto kept_alive = CallbackHandleTable::Lookup<int>(other_text);
  other = std::move(moved);
  EXPECT_FALSE(CallbackHandleTable::IsLive(other_text));
  EXPECT_EQ(other.text(), text);
  EXPECT_TRUE(CallbackHandleTable::IsLive(text));
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
