#include "base/callback.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

void Append(std::vector<std::string>* out, const std::string& s) {
  out->push_back(s);
}

void Join(std::string* out, const std::string& a, int b) {
  *out += a + std::to_string(b);
}

TEST(CallbackTest, PermanentCallbackRunsRepeatedlyAndHoldsAContext) {
  const int contexts_before = base::Context::LiveCount();
  std::vector<std::string> seen;
  std::unique_ptr<Callback1<const std::string&>> cb(
      NewPermanentCallback(&Append, &seen));
  EXPECT_TRUE(cb->IsRepeatable());
  EXPECT_EQ(base::Context::LiveCount(), contexts_before + 1);
  cb->Run("a");
  cb->Run("b");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  cb.reset();
  EXPECT_EQ(base::Context::LiveCount(), contexts_before);

  std::string joined;
  std::unique_ptr<Callback2<const std::string&, int>> cb2(
      NewPermanentCallback(&Join, &joined));
  cb2->Run("x", 1);
  cb2->Run("y", 2);
  EXPECT_EQ(joined, "x1y2");
}

}  // namespace
