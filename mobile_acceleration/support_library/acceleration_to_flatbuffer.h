#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_ACCELERATION_TO_FLATBUFFER_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_ACCELERATION_TO_FLATBUFFER_H_

// Translation of our acceleration settings messages into the compute-settings
// tables that the inference library's delegate plug-ins read.
//
// Every conversion reads the default instance of an absent sub-message, so
// every table is always built; tables are built bottom-up (strings and child
// tables before the table that refers to them).

#include "flatbuffers/flatbuffers.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/compute_settings_generated.h"

namespace acceleration {

// Builds the tables for `acceleration` into `builder` and returns the
// compute-settings table inside the builder's buffer. The buffer is not
// finished and the builder is not cleared first, so a second conversion into
// the same builder appends. The pointer is valid until the builder changes or
// goes away.
const tflite::ComputeSettings* AccelerationProtoToTfliteFlatbuffer(
    flatbuffers::FlatBufferBuilder* builder, const Acceleration& acceleration);

flatbuffers::Offset<tflite::TFLiteSettings> ConvertTfliteSettings(
    flatbuffers::FlatBufferBuilder* builder, const TFLiteSettings& settings);
flatbuffers::Offset<tflite::NNAPISettings> ConvertNNAPISettings(
    flatbuffers::FlatBufferBuilder* builder,
    const NNAPIDelegateSettings& settings);
flatbuffers::Offset<tflite::GPUSettings> ConvertGpuSettings(
    flatbuffers::FlatBufferBuilder* builder,
    const GPUDelegateSettings& settings);
// The message's interpreter cache count is ours, not the delegate's: the
// table always carries the delegate's defaults.
flatbuffers::Offset<tflite::HexagonSettings> ConvertHexagonSettings(
    flatbuffers::FlatBufferBuilder* builder,
    const HexagonDelegateSettings& settings);
flatbuffers::Offset<tflite::FallbackSettings> ConvertFallbackSettings(
    flatbuffers::FlatBufferBuilder* builder, const FallbackSettings& settings);

// Enumerations map by number; a number the table's enumeration lacks maps
// to its zero value.
tflite::ExecutionPreference ConvertExecutionPreference(
    ExecutionPreference preference);
tflite::Delegate ConvertDelegate(Delegate delegate);
tflite::NNAPIExecutionPreference ConvertNNAPIExecutionPreference(
    NNAPIExecutionPreference preference);

}  // namespace acceleration

#endif  // MOBILE_ACCELERATION_SUPPORT_LIBRARY_ACCELERATION_TO_FLATBUFFER_H_
