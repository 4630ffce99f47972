/*
 * Feeds model bytes built in memory through loading, interpreter building, tensor allocation and,
 * in some tests, a run, and checks where a bad model is stopped. Small graphs come from
 * ModelWriter; those that need a wrong field or an odd layout are assembled with the FlatBuffers
 * builder. Broken structure must give a null model, while a sound file whose graph can't be
 * executed must load and then fail in InterpreterBuilder, leaving the interpreter null. Failure
 * tests mostly match a piece of the reported message as well, so that a model refused for some
 * other reason doesn't pass.
 */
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
  // vsnprintf cuts the text to 1023 characters plus the terminator, so long messages are kept only
  // in part, while the returned length is that of the full text. The newline keeps successive
  // reports apart in `messages`.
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
  // Scale 0.5 and zero point 10 mean that a stored byte q stands for (q - 10) * 0.5, so real zero
  // is stored as 10. Input and output share these values, which lets RELU pass bytes above 10
  // through unchanged.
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

  // mkstemp writes the generated name over the X's, so the path has to be a writable array and not
  // a pointer to a literal.
  char path[] = "/tmp/model_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so fclose closes both. It also flushes the bytes, which
  // must happen before the file is read back.
  FILE* f = fdopen(fd, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  auto from_file = FlatBufferModel::BuildFromFile(path, &reporter);
  // Removed before the assertion, so that a failed load doesn't leave the file behind. The loader
  // has read the whole file by now and no longer needs the path.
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
  // Covers each length from 0, the empty buffer, to one byte short of the full model. The reporter
  // is created anew for each length, so the check for a message can't be met by an earlier one.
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
  // The tensor's memory is requested only after AllocateTensors has succeeded, since that call is
  // what gives the input and output their storage.
  uint8_t* in = interpreter->typed_input_tensor<uint8_t>(0);
  for (int i = 0; i < 16; ++i) in[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  const uint8_t* out = interpreter->typed_output_tensor<uint8_t>(0);
  // RELU clamps at real zero, which is stored as 10. Input 3 stands for -3.5 and comes out as 10;
  // input 12 stands for 1.0 and stays 12.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], std::max(i, 10)) << i;
}

// in -> RELU -> out, with the shapes given (uint8).
std::string ReluModel(const std::vector<int>& in_shape,
                      const std::vector<int>& out_shape) {
  ModelWriter w;
  ModelWriter::Quantization q{{0.5f}, {10}};
  int in = w.AddTensor(TensorType_UINT8, in_shape, "in", q);
  int out = w.AddTensor(TensorType_UINT8, out_shape, "out", q);
  w.AddOperator(BuiltinOperator_RELU, {in}, {out});
  w.SetInputs({in});
  w.SetOutputs({out});
  return w.Finish();
}

// The shapes a model declares are held to the activation budget before
// anything is allocated: one tensor too large and two that are too large
// together are refused; a model at the budget builds. A shape an operator
// computes is held to it when the operator is prepared.
TEST(InterpreterBuilderTest, ShapesAreHeldToTheActivationBudget) {
  // The tensors are uint8, so the element count is also the byte count. With the budget of
  // 268435456 bytes named in the message below, half is 134217728.
  const int half = static_cast<int>(kMaxActivationBytes / 2);
  struct Case {
    const char* name;
    std::vector<int> in, out;
    bool builds;
  };
  // The first input alone takes 16384 * 16384 * 4 = 1073741824 bytes. The second pair adds up to
  // 268435457, one byte over, though each tensor fits by itself. The third adds up to exactly
  // 268435456, which shows that the limit is inclusive.
  const Case cases[] = {
      {"one tensor", {1, 16384, 16384, 4}, {1}, false},
      {"two together", {1, half + 1}, {1, half}, false},
      {"at the budget", {1, half}, {half, 1}, true},
  };
  ops::builtin::BuiltinOpResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReluModel(c.in, c.out);
    CollectingReporter reporter;
    auto model =
        FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &reporter);
    // All three models must load, the oversized ones too: the budget is applied by
    // InterpreterBuilder, not by the loader.
    ASSERT_NE(model, nullptr) << reporter.messages;
    std::unique_ptr<Interpreter> interpreter;
    EXPECT_EQ(InterpreterBuilder(*model, resolver)(&interpreter),
              c.builds ? kTfLiteOk : kTfLiteError);
    EXPECT_EQ(interpreter != nullptr, c.builds);
    if (!c.builds) {
      EXPECT_THAT(reporter.messages,
                  HasSubstr("The model's tensors ask for more than 268435456 "
                            "bytes of activations"));
    }
  }

  // Declared small, computed large: RELU gives its output the input's
  // shape, and the input is resized beyond the budget.
  const std::string bytes = ReluModel({1, 4}, {1, 4});
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  // The resized input of 134217729 bytes fits alone, so the resize succeeds. Preparing RELU then
  // asks for an output just as large, 268435458 bytes together, and AllocateTensors fails.
  EXPECT_EQ(interpreter->ResizeInputTensor(0, {1, half + 1}), kTfLiteOk);
  EXPECT_EQ(interpreter->AllocateTensors(), kTfLiteError);
  // Here the input by itself needs 65536 * 65536 = 4294967296 bytes, so the resize is refused at
  // once. That product would wrap to 0 in 32 bits, so the case also catches a size computed too
  // narrowly.
  EXPECT_EQ(interpreter->ResizeInputTensor(0, {1 << 16, 1 << 16}), kTfLiteError);
}

// A model written directly with the generated builder so that every field
// can be made wrong: input [1,2,2,1] float -> ADD(input, constant) -> output.
struct RawSpec {
  // The defaults together describe a valid model, and the failing cases each change one field, so
  // a refusal can be traced to that field.
  uint32_t version = 3;
  // Four floats of 4 bytes each, which is why const_bytes is 16. Changing just one of the two
  // makes shape and data disagree.
  std::vector<int> const_shape = {1, 2, 2, 1};
  uint32_t const_buffer = 1;
  size_t const_bytes = 16;
  int32_t op_code = BuiltinOperator_ADD;
  uint32_t opcode_index = 0;
  // Indices into the tensor list that RawModel writes: 0 is the input, 1 the constant and 2 the
  // output.
  std::vector<int> op_inputs = {0, 1};
  std::vector<int> op_outputs = {2};
  std::vector<int> graph_inputs = {0};
  bool sparse = false;
  // Adds a second ADD that also writes tensor 2.
  bool second_writer = false;
  const char* identifier = "TFL3";
};

std::string RawModel(const RawSpec& spec) {
  flatbuffers::FlatBufferBuilder b;
  // Buffer 0 is left empty, and the input and output tensors refer to it because they carry no
  // constant data. The constant's bytes go into buffer 1, so valid indices are 0 and 1.
  std::vector<flatbuffers::Offset<Buffer>> buffers = {CreateBuffer(b)};
  std::vector<uint8_t> data(spec.const_bytes, 0);
  buffers.push_back(CreateBuffer(b, b.CreateVector(data)));
  auto shape = b.CreateVector(std::vector<int>{1, 2, 2, 1});
  // A zero offset leaves the field out of the table. An empty SparsityParameters table is enough
  // for the sparse case, as its presence alone must get the tensor refused.
  flatbuffers::Offset<SparsityParameters> sparsity = 0;
  if (spec.sparse) sparsity = CreateSparsityParameters(b);
  std::vector<flatbuffers::Offset<Tensor>> tensors = {
      CreateTensor(b, shape, TensorType_FLOAT32, 0, b.CreateString("in")),
      CreateTensor(b, b.CreateVector(spec.const_shape), TensorType_FLOAT32,
                   spec.const_buffer, b.CreateString("c"), 0, false, sparsity),
      CreateTensor(b, shape, TensorType_FLOAT32, 0, b.CreateString("out"))};
  std::vector<flatbuffers::Offset<Operator>> ops = {
      CreateOperator(b, spec.opcode_index, b.CreateVector(spec.op_inputs),
                     b.CreateVector(spec.op_outputs))};
  if (spec.second_writer) {
    ops.push_back(CreateOperator(b, 0, b.CreateVector(std::vector<int>{0, 1}),
                                 b.CreateVector(std::vector<int>{2})));
  }
  // The small slot is a signed byte, so codes from 127 up are written there as 127 and the wide
  // slot holds the real value. Code 150 gives 127 and 150, and the reader takes the larger; -3 is
  // written as -3 in both, so the result stays negative.
  int8_t small = spec.op_code < 127 ? static_cast<int8_t>(spec.op_code) : 127;
  std::vector<flatbuffers::Offset<OperatorCode>> codes = {CreateOperatorCode(
      b, small, 0, 1, static_cast<BuiltinOperator>(spec.op_code))};
  auto sg = CreateSubGraph(b, b.CreateVector(tensors),
                           b.CreateVector(spec.graph_inputs),
                           b.CreateVector(std::vector<int>{2}),
                           b.CreateVector(ops));
  auto model = CreateModel(
      b, spec.version, b.CreateVector(codes),
      b.CreateVector(std::vector<flatbuffers::Offset<SubGraph>>{sg}), 0,
      b.CreateVector(buffers));
  // FlatBuffers expects an identifier of exactly four characters, so a wrong one must have that
  // length too.
  b.Finish(model, spec.identifier);
  // Copied out because the builder frees its buffer when this function returns.
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()),
                     b.GetSize());
}

TEST(FlatBufferModelTest, RawWellFormedModelRuns) {
  const std::string bytes = RawModel({});
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(interpreter->Invoke(), kTfLiteOk);
}

TEST(FlatBufferModelTest, MalformedModelsGiveNullAndReport) {
  struct Case {
    const char* name;
    RawSpec spec;
    const char* message;
  };
  std::vector<Case> cases;
  // Starts from a fresh default spec, so edits don't carry over between cases. The edit is a plain
  // function pointer, which means the lambdas passed in can't capture anything.
  auto add = [&](const char* name, const char* message,
                 void (*edit)(RawSpec*)) {
    RawSpec s;
    edit(&s);
    cases.push_back({name, s, message});
  };
  add("wrong version", "version", [](RawSpec* s) { s->version = 2; });
  add("buffer out of range", "buffer 7",
      [](RawSpec* s) { s->const_buffer = 7; });
  // Twelve bytes hold three floats, but the shape 1 * 2 * 2 * 1 asks for four, or 16 bytes.
  add("data shorter than shape", "needs 16",
      [](RawSpec* s) { s->const_bytes = 12; });
  // The opposite mismatch: 2 * 2 * 2 * 1 = 8 floats need 32 bytes, and the buffer still has 16.
  add("shape larger than data", "needs 32",
      [](RawSpec* s) { s->const_shape = {2, 2, 2, 1}; });
  add("negative dimension", "negative",
      [](RawSpec* s) { s->const_shape = {-1, 4}; });
  add("tensor index out of range", "out of range",
      [](RawSpec* s) { s->op_inputs = {0, 42}; });
  // TFLite uses -1 to mark an omitted optional input. An operator's output has no such meaning, so
  // there it must count as out of range.
  add("output index -1", "out of range",
      [](RawSpec* s) { s->op_outputs = {-1}; });
  // The model holds a single operator code, so 0 is the only valid index.
  add("opcode index out of range", "operator code 5",
      [](RawSpec* s) { s->opcode_index = 5; });
  add("negative builtin code", "invalid builtin code",
      [](RawSpec* s) { s->op_code = -3; });
  add("graph input out of range", "out of range",
      [](RawSpec* s) { s->graph_inputs = {9}; });
  add("sparse tensor", "sparse", [](RawSpec* s) { s->sparse = true; });
  add("wrong identifier", "identifier",
      [](RawSpec* s) { s->identifier = "XYZ1"; });
  for (const Case& c : cases) {
    const std::string bytes = RawModel(c.spec);
    CollectingReporter reporter;
    EXPECT_EQ(FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(),
                                               &reporter),
              nullptr)
        << c.name;
    EXPECT_THAT(reporter.messages, HasSubstr(c.message)) << c.name;
  }
}

// input [1,2,2,1] uint8 -> RELU -> output, both quantised with one scale and
// a zero point of 3 whose eight bytes are written after `pad` bytes of filler,
// as a raw byte vector: its alignment is then whatever the layout gives.
std::string ModelWithZeroPointAfter(int pad) {
  flatbuffers::FlatBufferBuilder b;
  auto shape = b.CreateVector(std::vector<int>{1, 2, 2, 1});
  auto scale = b.CreateVector(std::vector<float>{0.5f});
  const int64_t zero_point = 3;
  // Declared as eight one-byte elements, so the builder aligns the length field but doesn't ask
  // for 8-byte alignment of the data, as it would for a vector of int64_t.
  b.StartVector(sizeof(zero_point), 1);
  b.PushBytes(reinterpret_cast<const uint8_t*>(&zero_point), sizeof(zero_point));
  // The count written is 1, not 8, so readers see one int64_t instead of eight bytes.
  flatbuffers::Offset<flatbuffers::Vector<int64_t>> zero_points(b.EndVector(1));
  // FlatBuffers are built from the end towards the front, so this filler lands before the vector
  // in the finished bytes. It shifts what is written later, and with it the vector's distance from
  // the start.
  for (int i = 0; i < pad; ++i) b.PushElement<uint8_t>(0);
  auto q = CreateQuantizationParameters(b, 0, 0, scale, zero_points);
  std::vector<flatbuffers::Offset<Tensor>> tensors = {
      CreateTensor(b, shape, TensorType_UINT8, 0, b.CreateString("in"), q),
      CreateTensor(b, shape, TensorType_UINT8, 0, b.CreateString("out"), q)};
  std::vector<flatbuffers::Offset<Operator>> ops = {
      CreateOperator(b, 0, b.CreateVector(std::vector<int>{0}),
                     b.CreateVector(std::vector<int>{1}))};
  std::vector<flatbuffers::Offset<OperatorCode>> codes = {
      CreateOperatorCode(b, BuiltinOperator_RELU, 0, 1, BuiltinOperator_RELU)};
  auto sg = CreateSubGraph(b, b.CreateVector(tensors),
                           b.CreateVector(std::vector<int>{0}),
                           b.CreateVector(std::vector<int>{1}),
                           b.CreateVector(ops));
  auto model = CreateModel(
      b, 3, b.CreateVector(codes),
      b.CreateVector(std::vector<flatbuffers::Offset<SubGraph>>{sg}), 0,
      b.CreateVector(std::vector<flatbuffers::Offset<Buffer>>{CreateBuffer(b)}));
  b.Finish(model, "TFL3");
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()),
                     b.GetSize());
}

TEST(FlatBufferModelTest, MisalignedZeroPointsAreRefused) {
  bool saw_aligned = false, saw_misaligned = false;
  for (int pad = 0; pad < 8; ++pad) {
    const std::string bytes = ModelWithZeroPointAfter(pad);
    const Model* raw = GetModel(bytes.data());
    const auto* zero_points =
        raw->subgraphs()->Get(0)->tensors()->Get(0)->quantization()->zero_point();
    // Measured from the start of the buffer and not as an address, because the loader copies the
    // bytes into memory of its own and only the position within the model carries over.
    const auto offset =
        reinterpret_cast<const char*>(zero_points->Data()) - bytes.data();
    const bool aligned = offset % 8 == 0;
    CollectingReporter reporter;
    auto model =
        FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &reporter);
    if (aligned) {
      saw_aligned = true;
      ASSERT_NE(model, nullptr) << "pad " << pad << ": " << reporter.messages;
      ops::builtin::BuiltinOpResolver resolver;
      std::unique_ptr<Interpreter> interpreter;
      ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
      EXPECT_EQ(interpreter->tensor(0)->params.zero_point, 3);
    } else {
      saw_misaligned = true;
      EXPECT_EQ(model, nullptr) << "pad " << pad;
      EXPECT_THAT(reporter.messages, HasSubstr("misaligned zero points"))
          << "pad " << pad;
    }
  }
  // Both layouts must have turned up among the eight pads; otherwise one branch above would never
  // have been tested and the loop would still pass.
  EXPECT_TRUE(saw_aligned);
  EXPECT_TRUE(saw_misaligned);
}

TEST(InterpreterBuilderTest, RejectsGraphsItCannotRunSafely) {
  struct Case {
    const char* name;
    RawSpec spec;
    const char* message;
  };
  RawSpec unknown_op;
  // No operator is registered under this code, yet the file is well formed. Loading therefore
  // succeeds and the lookup in the resolver is what fails.
  unknown_op.op_code = 150;
  RawSpec writes_constant;
  writes_constant.op_outputs = {1};
  RawSpec writes_input;
  writes_input.op_outputs = {0};
  RawSpec two_writers;
  two_writers.second_writer = true;
  RawSpec constant_input;
  constant_input.graph_inputs = {1};
  const Case cases[] = {
      {"unknown operator", unknown_op, "Didn't find op"},
      {"writes a constant", writes_constant, "writes tensor 1"},
      {"writes a graph input", writes_input, "writes tensor 0"},
      {"two writers", two_writers, "writes tensor 2"},
      {"constant graph input", constant_input, "is a constant"},
  };
  ops::builtin::BuiltinOpResolver resolver;
  for (const Case& c : cases) {
    const std::string bytes = RawModel(c.spec);
    CollectingReporter reporter;
    auto model =
        FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &reporter);
    // Loading has to succeed first, which proves that the refusal below comes from building the
    // interpreter.
    ASSERT_NE(model, nullptr) << c.name << ": " << reporter.messages;
    std::unique_ptr<Interpreter> interpreter;
    EXPECT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteError)
        << c.name;
    EXPECT_EQ(interpreter, nullptr) << c.name;
    EXPECT_THAT(reporter.messages, HasSubstr(c.message)) << c.name;
  }
}

TEST(InterpreterBuilderTest, ReadsOperatorCodeFromEitherSlot) {
  // Older files carry the code only in the small slot; codes of 127 and
  // above only in the wide one. The larger of the two wins.
  for (auto codes : {std::make_pair(0, 19), std::make_pair(19, 0)}) {
    flatbuffers::FlatBufferBuilder b;
    auto shape = b.CreateVector(std::vector<int>{4});
    std::vector<flatbuffers::Offset<Tensor>> tensors = {
        CreateTensor(b, shape, TensorType_FLOAT32),
        CreateTensor(b, shape, TensorType_FLOAT32)};
    std::vector<flatbuffers::Offset<Operator>> ops = {
        CreateOperator(b, 0, b.CreateVector(std::vector<int>{0}),
                       b.CreateVector(std::vector<int>{1}))};
    std::vector<flatbuffers::Offset<OperatorCode>> op_codes = {
        CreateOperatorCode(b, static_cast<int8_t>(codes.first), 0, 1,
                           static_cast<BuiltinOperator>(codes.second))};
    std::vector<flatbuffers::Offset<Buffer>> buffers = {CreateBuffer(b)};
    auto sg = CreateSubGraph(b, b.CreateVector(tensors),
                             b.CreateVector(std::vector<int>{0}),
                             b.CreateVector(std::vector<int>{1}),
                             b.CreateVector(ops));
    auto m = CreateModel(
        b, 3, b.CreateVector(op_codes),
        b.CreateVector(std::vector<flatbuffers::Offset<SubGraph>>{sg}), 0,
        b.CreateVector(buffers));
    // Finishes with the schema's own identifier, without which the loader would refuse the bytes.
    FinishModelBuffer(b, m);
    auto model = FlatBufferModel::BuildFromBuffer(
        reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
    ASSERT_NE(model, nullptr);
    ops::builtin::BuiltinOpResolver resolver;
    std::unique_ptr<Interpreter> interpreter;
    ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk);
    EXPECT_EQ(interpreter->node_and_registration(0)->second.builtin_code,
              BuiltinOperator_RELU);
  }
}

}  // namespace
}  // namespace tflite
