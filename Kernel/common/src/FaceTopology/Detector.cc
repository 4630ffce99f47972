/*
 * Routes assignment from a generic object to the virtual typed assignment, so that a derived
 * detector's override can copy its settings, and makes the base process throw with the class name.
 */
#include "Kernel/common/src/FaceTopology/Detector.h"

ebs_Object& vtp_Detector::operator=(const ebs_Object& objectA) {
  if (const vtp_Detector* other = as<vtp_Detector>(objectA, vtp_DETECTOR_ID)) {
    return operator=(*other);
  }
  cannotConvert(objectA);
}

float vtp_Detector::process(const eim_Image&, const egp_SpatialGraph&,
                            vtp_Detection&) const {
  throw ert_Error(
      "%s:\nFunction is not available in %s",
      "float vtp_Detector::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, vtp_Detection& detectionA ) const",
      pid().nameE);
}
