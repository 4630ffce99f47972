#include "tflite/model.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/kernels/register.h"
#include "tflite/writer/model_writer.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;

// Collects reported messages.
class CollectingReporter : public ErrorReporter {
 public:
  int Report(const char* format, va_list args) override {
    char buf[1024];
    int n = vsnprintf(buf, sizeof(buf), format, args);
    messages += buf;
    messages += "\n";
    return n;
  }
  std::string messages;
};

// input [1,4,4,1] uint8 -> RELU -> output.
std::string SmallModel() {
  ModelWriter w;
  ModelWriter::Quantization q{{0.5f}, {10}};
  int in = w.AddTensor(TensorType_UINT8, {1, 4, 4, 1}, "in", q);
  int out = w.AddTensor(TensorType_UINT8, {1, 4, 4, 1}, "out", q);
  w.AddOperator(BuiltinOperator_RELU, {in}, {out});
  w.SetInputs({in});
  w.SetOutputs({out});
  return w.Finish();
}

TEST(FlatBufferModelTest, LoadsWellFormedModelFromBufferAndFile) {
  const std::string bytes = SmallModel();
  CollectingReporter reporter;
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(),
                                                &reporter);
  ASSERT_NE(model, nullptr) << reporter.messages;
  EXPECT_EQ(model->GetModel()->version(), 3u);
  EXPECT_EQ(model->GetModel()->subgraphs()->size(), 1u);

  char path[] = "/tmp/model_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  auto from_file = FlatBufferModel::BuildFromFile(path, &reporter);
  remove(path);
  ASSERT_NE(from_file, nullptr) << reporter.messages;
  EXPECT_EQ(from_file->GetModel()->subgraphs()->Get(0)->tensors()->size(), 2u);
}

TEST(FlatBufferModelTest, MissingFileGivesNullAndReport) {
  CollectingReporter reporter;
  EXPECT_EQ(FlatBufferModel::BuildFromFile("/nonexistent/m.tflite", &reporter),
            nullptr);
  EXPECT_THAT(reporter.messages, HasSubstr("Could not open"));
}

TEST(FlatBufferModelTest, EveryTruncationIsRejectedWithoutCrash) {
  const std::string bytes = SmallModel();
  for (size_t n = 0; n < bytes.size(); ++n) {
    CollectingReporter reporter;
    EXPECT_EQ(FlatBufferModel::BuildFromBuffer(bytes.data(), n, &reporter),
              nullptr)
        << "accepted " << n << " of " << bytes.size() << " bytes";
    EXPECT_FALSE(reporter.messages.empty());
  }
}

TEST(InterpreterBuilderTest, BuildsAndRuns) {
  const std::string bytes = SmallModel();
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  uint8_t* in = interpreter->typed_input_tensor<uint8_t>(0);
  for (int i = 0; i < 16; ++i) in[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  const uint8_t* out = interpreter->typed_output_tensor<uint8_t>(0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], std::max(i, 10)) << i;
}

}  // namespace
}  // namespace tflite
