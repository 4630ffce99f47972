/*
 * Pins down how the generated acceleration messages behave: the defaults read from unset fields,
 * the treatment of enum numbers the schema does not know, and the exact bytes written. Expected
 * bytes are spelled out by hand, each field led by a tag of field number * 8 + wire type.
 */
#include <string>

#include "gtest/gtest.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"

namespace acceleration {
namespace {

TEST(AccelerationMessagesTest, UnsetFieldsReadTheirDefaults) {
  HangDetectionSettings hang;
  EXPECT_EQ(hang.behaviour(), HANG_DETECTION_DEFAULT);
  // Without a percentage, a crash-on-hang request always crashes.
  EXPECT_EQ(hang.crash_trigger_percentage(), 100);
  EXPECT_FALSE(hang.has_timeout_ms());
  EXPECT_EQ(hang.timeout_ms(), 0);

  Acceleration acceleration;
  EXPECT_EQ(acceleration.preference(), ANY_EXECUTION_PREFERENCE);
  // Reading a submessage that was never set yields its defaults and does not create it.
  EXPECT_EQ(acceleration.tflite_settings().delegate(), DELEGATE_NONE);
  EXPECT_FALSE(acceleration.tflite_settings().has_execution_hang_detection());
  EXPECT_EQ(acceleration.tflite_settings()
                .nnapi_settings()
                .execution_preference(),
            NNAPI_EXECUTION_PREFERENCE_UNDEFINED);
}

TEST(AccelerationMessagesTest, UnknownEnumNumberSurvivesRoundTrip) {
  // behaviour = 7, then crash_trigger_percentage = 50.
  const std::string wire("\x08\x07\x10\x32", 4);
  HangDetectionSettings hang;
  ASSERT_TRUE(hang.ParseFromString(wire));
  // The number 7 is no known behaviour, so it goes to the unknown fields and the field itself
  // still reads as unset.
  EXPECT_FALSE(hang.has_behaviour());
  EXPECT_EQ(hang.behaviour(), HANG_DETECTION_DEFAULT);
  EXPECT_EQ(hang.crash_trigger_percentage(), 50);
  // Known fields first, then the kept unknown ones.
  EXPECT_EQ(hang.SerializeAsString(), std::string("\x10\x32\x08\x07", 4));

  // A second pass must be stable: the bytes, now reordered, parse and serialize to themselves.
  HangDetectionSettings again;
  ASSERT_TRUE(again.ParseFromString(hang.SerializeAsString()));
  EXPECT_EQ(again.SerializeAsString(), hang.SerializeAsString());
}

TEST(AccelerationMessagesTest, NestedSettingsSerializeInFieldOrder) {
  Acceleration acceleration;
  // The fields are set in reverse order to show that the output follows field numbers, not calls.
  // The expected string needs its explicit length of 12 because its second byte is zero.
  acceleration.mutable_model_identifier_for_statistics()->set_model_namespace(
      "ns");
  acceleration.mutable_tflite_settings()->set_delegate(GPU);
  acceleration.set_preference(NO_EXECUTION_PREFERENCE);
  // preference 0 (present), tflite_settings {delegate 2},
  // model_identifier_for_statistics {model_namespace "ns"}.
  EXPECT_EQ(acceleration.SerializeAsString(),
            std::string("\x08\x00\x12\x02\x08\x02\x1a\x04\x0a\x02ns", 12));
}

}  // namespace
}  // namespace acceleration
