/*
 * Checks the translation of acceleration messages into compute-settings tables, from an
 * all-default request to one with many fields set. The whole-message tests go through
 * AccelerationProtoToTfliteFlatbuffer; two of them use ConvertAndFinish, which also finishes and
 * verifies the buffer, while the default test reads the unfinished table in place. Table pointers
 * point into a builder's buffer, so each test keeps its builder alive until its last expectation.
 * The enumeration converters are called directly, without a builder.
 */
#include "mobile_acceleration/support_library/acceleration_to_flatbuffer.h"

#include <cstdint>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace acceleration {
namespace {

// A caller that hands the table on finishes the buffer with it; the table's
// offset is its distance from the end of the buffer built so far.
const tflite::ComputeSettings* ConvertAndFinish(
    flatbuffers::FlatBufferBuilder* builder, const Acceleration& acceleration) {
  // The table's address is taken as bytes so that a distance can be computed from it. This has to
  // happen before Finish, which writes to the buffer and may reallocate it, leaving the returned
  // pointer dangling.
  const uint8_t* table = reinterpret_cast<const uint8_t*>(
      AccelerationProtoToTfliteFlatbuffer(builder, acceleration));
  // FlatBuffers fills its buffer from the back towards the front, so the end is the fixed
  // reference point while the front moves. With 200 bytes built and the table starting 60 bytes
  // in, the offset is 200 - 60 = 140.
  const uint8_t* end =
      builder->GetCurrentBufferPointer() + builder->GetSize();
  builder->Finish(flatbuffers::Offset<tflite::ComputeSettings>(
      static_cast<flatbuffers::uoffset_t>(end - table)));
  flatbuffers::Verifier verifier(builder->GetBufferPointer(),
                                 builder->GetSize());
  // The null argument means that no file identifier is expected, which matches the Finish call
  // above: it writes none.
  if (!verifier.VerifyBuffer<tflite::ComputeSettings>(nullptr)) {
    ADD_FAILURE() << "finished compute settings fail verification";
    return nullptr;
  }
  // The root is looked up again in the finished buffer instead of reusing `table`. It points into
  // memory owned by the caller's builder, which is why the builder is passed in and not created
  // here.
  return flatbuffers::GetRoot<tflite::ComputeSettings>(
      builder->GetBufferPointer());
}

TEST(AccelerationToFlatbufferTest, DefaultAccelerationGivesCompleteZeroTable) {
  flatbuffers::FlatBufferBuilder builder;
  const tflite::ComputeSettings* settings =
      AccelerationProtoToTfliteFlatbuffer(&builder, Acceleration());
  // Reading the table without finishing the buffer works here because nothing touches the builder
  // after the conversion.
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->preference(), tflite::ExecutionPreference_ANY);
  // FlatBuffers reports a string that was never stored as null, so the pointer check tells a
  // stored empty string from an absent one before it is dereferenced.
  ASSERT_NE(settings->model_namespace_for_statistics(), nullptr);
  EXPECT_EQ(settings->model_namespace_for_statistics()->str(), "");
  ASSERT_NE(settings->model_identifier_for_statistics(), nullptr);
  EXPECT_EQ(settings->model_identifier_for_statistics()->str(), "");

  const tflite::TFLiteSettings* tflite_settings = settings->tflite_settings();
  ASSERT_NE(tflite_settings, nullptr);
  EXPECT_EQ(tflite_settings->delegate(), tflite::Delegate_NONE);
  // An absent child table also reads as null: these two are not built for a default request,
  // unlike the NNAPI, GPU and Hexagon tables checked below.
  EXPECT_EQ(tflite_settings->xnnpack_settings(), nullptr);
  EXPECT_EQ(tflite_settings->cpu_settings(), nullptr);
  // A scalar left out of a table reads as its schema default, so this check holds whether the zero
  // was stored or omitted.
  EXPECT_EQ(tflite_settings->max_delegated_partitions(), 0);

  const tflite::NNAPISettings* nnapi = tflite_settings->nnapi_settings();
  ASSERT_NE(nnapi, nullptr);
  for (const flatbuffers::String* text :
       {nnapi->accelerator_name(), nnapi->cache_directory(),
        nnapi->model_token()}) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size(), 0u);
  }
  EXPECT_EQ(nnapi->execution_preference(),
            tflite::NNAPIExecutionPreference_UNDEFINED);
  EXPECT_EQ(nnapi->no_of_nnapi_instances_to_cache(), 0);
  EXPECT_FALSE(nnapi->allow_nnapi_cpu_on_android_10_plus());
  // The fallback table is nested one level deeper, inside the NNAPI table, and has to exist even
  // though the message never mentions it.
  ASSERT_NE(nnapi->fallback_settings(), nullptr);
  EXPECT_FALSE(
      nnapi->fallback_settings()->allow_automatic_fallback_on_compilation_error());
  EXPECT_FALSE(
      nnapi->fallback_settings()->allow_automatic_fallback_on_execution_error());

  ASSERT_NE(tflite_settings->gpu_settings(), nullptr);
  EXPECT_FALSE(tflite_settings->gpu_settings()->is_precision_loss_allowed());

  const tflite::HexagonSettings* hexagon = tflite_settings->hexagon_settings();
  ASSERT_NE(hexagon, nullptr);
  EXPECT_EQ(hexagon->debug_level(), 0);
  EXPECT_EQ(hexagon->powersave_level(), 0);
  EXPECT_FALSE(hexagon->print_graph_profile());
  EXPECT_FALSE(hexagon->print_graph_debug());
}

// Converts only the Hexagon message and makes its table the root, so that two requests can be
// compared as raw bytes.
std::vector<uint8_t> FinishedHexagonTable(
    const HexagonDelegateSettings& settings) {
  // A fresh builder for each call keeps earlier content and its padding out of the result.
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(ConvertHexagonSettings(&builder, settings));
  // The bytes are copied out because the builder releases its buffer when this function returns.
  return std::vector<uint8_t>(builder.GetBufferPointer(),
                              builder.GetBufferPointer() + builder.GetSize());
}

TEST(AccelerationToFlatbufferTest, HexagonRequestKeepsDelegateDefaults) {
  Acceleration acceleration;
  acceleration.mutable_tflite_settings()->set_delegate(HEXAGON);
  // The count is nonzero so that it would show up in the table if it were carried over.
  acceleration.mutable_tflite_settings()
      ->mutable_hexagon_settings()
      ->set_no_of_hexagon_instances_to_cache(5);

  flatbuffers::FlatBufferBuilder builder;
  const tflite::ComputeSettings* settings =
      ConvertAndFinish(&builder, acceleration);
  ASSERT_NE(settings, nullptr);
  const tflite::TFLiteSettings* tflite_settings = settings->tflite_settings();
  ASSERT_NE(tflite_settings, nullptr);
  EXPECT_EQ(tflite_settings->delegate(), tflite::Delegate_HEXAGON);
  const tflite::HexagonSettings* hexagon = tflite_settings->hexagon_settings();
  ASSERT_NE(hexagon, nullptr);
  EXPECT_EQ(hexagon->debug_level(), 0);
  EXPECT_EQ(hexagon->powersave_level(), 0);
  EXPECT_FALSE(hexagon->print_graph_profile());
  EXPECT_FALSE(hexagon->print_graph_debug());

  // The cache count never reaches the delegate: the table is byte for byte
  // the one a default request gives.
  EXPECT_EQ(FinishedHexagonTable(
                acceleration.tflite_settings().hexagon_settings()),
            FinishedHexagonTable(HexagonDelegateSettings()));
}

// Gives the text fields different values and mixes true with false flags, so that a value copied
// into the wrong field fails an expectation.
TEST(AccelerationToFlatbufferTest, EveryCarriedFieldLandsInItsTable) {
  Acceleration acceleration;
  acceleration.set_preference(LOW_POWER);
  TFLiteSettings* tflite_settings = acceleration.mutable_tflite_settings();
  tflite_settings->set_delegate(NNAPI);
  NNAPIDelegateSettings* nnapi = tflite_settings->mutable_nnapi_settings();
  nnapi->set_accelerator_name("dsp-1");
  nnapi->set_cache_directory("/cache");
  nnapi->set_model_token("token");
  nnapi->set_execution_preference(
      NNAPI_EXECUTION_PREFERENCE_FAST_SINGLE_ANSWER);
  nnapi->set_no_of_nnapi_instances_to_cache(3);
  nnapi->set_allow_nnapi_cpu(true);
  // Only the compilation flag is set. The execution flag is expected to stay false below, so a
  // mix-up of the two would be noticed.
  nnapi->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_compilation_error(true);
  tflite_settings->mutable_gpu_settings()->set_is_precision_loss_allowed(true);
  // Hang settings are the wrapper's own and are not carried.
  tflite_settings->mutable_execution_hang_detection()->set_timeout_ms(5);
  InferenceToUseFor* identity =
      acceleration.mutable_model_identifier_for_statistics();
  identity->set_model_namespace("face");
  // The fingerprint and the id get different texts; the later check for "detector" shows that the
  // id becomes the model identifier.
  identity->mutable_model()->set_model_fingerprint("fingerprint");
  identity->mutable_model()->set_model_id("detector");

  flatbuffers::FlatBufferBuilder builder;
  const tflite::ComputeSettings* settings =
      ConvertAndFinish(&builder, acceleration);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->preference(), tflite::ExecutionPreference_LOW_POWER);
  EXPECT_EQ(settings->model_namespace_for_statistics()->str(), "face");
  EXPECT_EQ(settings->model_identifier_for_statistics()->str(), "detector");
  ASSERT_NE(settings->tflite_settings(), nullptr);
  EXPECT_EQ(settings->tflite_settings()->delegate(), tflite::Delegate_NNAPI);
  EXPECT_TRUE(settings->tflite_settings()
                  ->gpu_settings()
                  ->is_precision_loss_allowed());

  const tflite::NNAPISettings* table =
      settings->tflite_settings()->nnapi_settings();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->accelerator_name()->str(), "dsp-1");
  EXPECT_EQ(table->cache_directory()->str(), "/cache");
  EXPECT_EQ(table->model_token()->str(), "token");
  EXPECT_EQ(table->execution_preference(),
            tflite::NNAPIExecutionPreference_NNAPI_FAST_SINGLE_ANSWER);
  EXPECT_EQ(table->no_of_nnapi_instances_to_cache(), 3);
  // The request sets allow_nnapi_cpu, yet this flag is expected to stay false: the message field
  // is not carried into it.
  EXPECT_FALSE(table->allow_nnapi_cpu_on_android_10_plus());
  EXPECT_TRUE(
      table->fallback_settings()->allow_automatic_fallback_on_compilation_error());
  EXPECT_FALSE(
      table->fallback_settings()->allow_automatic_fallback_on_execution_error());
}

TEST(AccelerationToFlatbufferTest, EnumerationsMapByNumber) {
  // Numbers 0 to 3 are known to all three enumerations, so one loop covers them; the trace names
  // the failing number.
  for (int value = 0; value <= 3; ++value) {
    SCOPED_TRACE(value);
    // Both sides are compared as integers because the message and table enumerations are unrelated
    // types that share only their numbering.
    EXPECT_EQ(static_cast<int>(ConvertExecutionPreference(
                  static_cast<ExecutionPreference>(value))),
              value);
    EXPECT_EQ(static_cast<int>(ConvertDelegate(static_cast<Delegate>(value))),
              value);
    EXPECT_EQ(static_cast<int>(ConvertNNAPIExecutionPreference(
                  static_cast<NNAPIExecutionPreference>(value))),
              value);
  }
  // Numbers the tables do not know fall back to zero.
  EXPECT_EQ(ConvertExecutionPreference(static_cast<ExecutionPreference>(9)),
            tflite::ExecutionPreference_ANY);
  // Here 4 is the first number past the range covered by the loop, which tests the edge of the
  // mapping.
  EXPECT_EQ(ConvertDelegate(static_cast<Delegate>(4)), tflite::Delegate_NONE);
  EXPECT_EQ(
      ConvertNNAPIExecutionPreference(static_cast<NNAPIExecutionPreference>(4)),
      tflite::NNAPIExecutionPreference_UNDEFINED);
}

}  // namespace
}  // namespace acceleration
