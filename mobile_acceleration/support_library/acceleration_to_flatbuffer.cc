/*
 * Translates an Acceleration message into the equivalent TFLite ComputeSettings table inside a
 * caller's FlatBufferBuilder. AccelerationProtoToTfliteFlatbuffer drives the work and
 * ConvertTfliteSettings calls one converter per delegate. FlatBuffers cannot start a string or
 * table while another table is open, so children are written first and their offsets handed to the
 * parent. Those offsets mean something only within the same builder.
 */
#include "mobile_acceleration/support_library/acceleration_to_flatbuffer.h"

namespace acceleration {

// Values without a case become ANY, including NO_EXECUTION_PREFERENCE, so the result no longer
// shows whether the sender stated that there was no preference.
tflite::ExecutionPreference ConvertExecutionPreference(
    ExecutionPreference preference) {
  switch (preference) {
    case LOW_LATENCY:
      return tflite::ExecutionPreference_LOW_LATENCY;
    case LOW_POWER:
      return tflite::ExecutionPreference_LOW_POWER;
    case FORCE_CPU:
      return tflite::ExecutionPreference_FORCE_CPU;
    // The pointer leads into the builder's own memory. It stops being usable once the builder is
    // destroyed, cleared or written to again, since growth may move the buffer. The buffer is not
    // finished here, so a caller that wants to keep the settings must copy them out.
    default:
      return tflite::ExecutionPreference_ANY;
  }
}

tflite::Delegate ConvertDelegate(Delegate delegate) {
  switch (delegate) {
    case NNAPI:
      return tflite::Delegate_NNAPI;
    case GPU:
      return tflite::Delegate_GPU;
    case HEXAGON:
      return tflite::Delegate_HEXAGON;
    // A delegate without a case here becomes NONE, so a new message value needs its own case to
    // have any effect.
    default:
      return tflite::Delegate_NONE;
  }
}

tflite::NNAPIExecutionPreference ConvertNNAPIExecutionPreference(
    NNAPIExecutionPreference preference) {
  switch (preference) {
    case NNAPI_EXECUTION_PREFERENCE_LOW_POWER:
      return tflite::NNAPIExecutionPreference_NNAPI_LOW_POWER;
    case NNAPI_EXECUTION_PREFERENCE_FAST_SINGLE_ANSWER:
      return tflite::NNAPIExecutionPreference_NNAPI_FAST_SINGLE_ANSWER;
    case NNAPI_EXECUTION_PREFERENCE_SUSTAINED_SPEED:
      return tflite::NNAPIExecutionPreference_NNAPI_SUSTAINED_SPEED;
    // Covers the undefined value, which is also what an unset field reads as.
    default:
      return tflite::NNAPIExecutionPreference_UNDEFINED;
  }
}

// Returns an offset for the parent table to store, so it has to run before that table is begun.
flatbuffers::Offset<tflite::FallbackSettings> ConvertFallbackSettings(
    flatbuffers::FlatBufferBuilder* builder, const FallbackSettings& settings) {
  return tflite::CreateFallbackSettings(
      *builder, settings.allow_automatic_fallback_on_compilation_error(),
      settings.allow_automatic_fallback_on_execution_error());
}

flatbuffers::Offset<tflite::NNAPISettings> ConvertNNAPISettings(
    flatbuffers::FlatBufferBuilder* builder,
    const NNAPIDelegateSettings& settings) {
  // Strings are written even when empty, so readers always find them.
  auto accelerator_name = builder->CreateString(settings.accelerator_name());
  auto cache_directory = builder->CreateString(settings.cache_directory());
  auto model_token = builder->CreateString(settings.model_token());
  tflite::NNAPIExecutionPreference execution_preference =
      ConvertNNAPIExecutionPreference(settings.execution_preference());
  // Written before the Create call below for the same reason as the strings: nothing may be nested
  // inside an open table.
  auto fallback = ConvertFallbackSettings(builder, settings.fallback_settings());
  // NNAPI's own CPU implementation is never permitted from here, whatever
  // allow_nnapi_cpu says.
  return tflite::CreateNNAPISettings(
      *builder, accelerator_name, cache_directory, model_token,
      execution_preference, settings.no_of_nnapi_instances_to_cache(),
      fallback, /*allow_nnapi_cpu_on_android_10_plus=*/false);
}

flatbuffers::Offset<tflite::GPUSettings> ConvertGpuSettings(
    flatbuffers::FlatBufferBuilder* builder,
    const GPUDelegateSettings& settings) {
  return tflite::CreateGPUSettings(*builder,
                                   settings.is_precision_loss_allowed());
}

// The message is not consulted: each Hexagon table gets the same zero levels and disabled graph
// output.
flatbuffers::Offset<tflite::HexagonSettings> ConvertHexagonSettings(
    flatbuffers::FlatBufferBuilder* builder,
    const HexagonDelegateSettings& /*settings*/) {
  return tflite::CreateHexagonSettings(*builder, /*debug_level=*/0,
                                       /*powersave_level=*/0,
                                       /*print_graph_profile=*/false,
                                       /*print_graph_debug=*/false);
}

flatbuffers::Offset<tflite::TFLiteSettings> ConvertTfliteSettings(
    flatbuffers::FlatBufferBuilder* builder, const TFLiteSettings& settings) {
  tflite::Delegate delegate = ConvertDelegate(settings.delegate());
  // The three delegate tables are written whichever delegate is chosen. An unset submessage reads
  // as its defaults, so with delegate GPU the result still holds NNAPI and Hexagon tables. The
  // offsets of 0 passed below do the opposite and leave those fields absent.
  auto nnapi = ConvertNNAPISettings(builder, settings.nnapi_settings());
  auto gpu = ConvertGpuSettings(builder, settings.gpu_settings());
  auto hexagon = ConvertHexagonSettings(builder, settings.hexagon_settings());
  // Hang detection is ours (the interpreter wrapper's), not the delegate's.
  return tflite::CreateTFLiteSettings(*builder, delegate, nnapi, gpu, hexagon,
                                      /*xnnpack_settings=*/0,
                                      /*cpu_settings=*/0,
                                      /*max_delegated_partitions=*/0);
}

const tflite::ComputeSettings* AccelerationProtoToTfliteFlatbuffer(
    flatbuffers::FlatBufferBuilder* builder, const Acceleration& acceleration) {
  tflite::ExecutionPreference preference =
      ConvertExecutionPreference(acceleration.preference());
  // Finished before the strings and the outer table; the enum above needs no such care because it
  // is stored inline.
  auto tflite_settings =
      ConvertTfliteSettings(builder, acceleration.tflite_settings());
  // Unset parts of the identity read as empty strings, so both strings below are written even when
  // the message has no identity.
  const InferenceToUseFor& identity =
      acceleration.model_identifier_for_statistics();
  auto model_namespace = builder->CreateString(identity.model_namespace());
  // The table's "model identifier" is only the model id, not the whole
  // identity of the message field with the same name.
  auto model_id = builder->CreateString(identity.model().model_id());
  auto compute_settings = tflite::CreateComputeSettings(
      *builder, preference, tflite_settings, model_namespace, model_id);
  return flatbuffers::GetTemporaryPointer(*builder, compute_settings);
}

}  // namespace acceleration
