// Status handlers are told how a graph run ended. A handler class provides
//   static absl::Status FillExpectations(
//       const ostrevin::OstrevinOptions& options,
//       PacketTypeSet* input_side_packets);
// declaring the side packets it reads,
//   static absl::Status HandlePreRunStatus(
//       const ostrevin::OstrevinOptions& options,
//       const PacketSet& input_side_packets, const absl::Status& status);
//   static absl::Status HandleStatus(
//       const ostrevin::OstrevinOptions& options,
//       const PacketSet& input_side_packets, const absl::Status& status);
// told how the run's preparation and the run itself ended, and is
// registered by name in
// StatusHandlerRegistry through its static-access object.

#ifndef FRAMEWORK_STATUS_HANDLER_H_
#define FRAMEWORK_STATUS_HANDLER_H_

#include <memory>

#include "absl/status/status.h"
#include "framework/deps/registration.h"
#include "framework/ostrevin_options.pb.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"

namespace plenthar {
namespace internal {

class StaticAccessToStatusHandler {
 public:
  virtual ~StaticAccessToStatusHandler() = default;
  virtual absl::Status FillExpectations(
      const ostrevin::OstrevinOptions& options,
      PacketTypeSet* input_side_packets) = 0;
  virtual absl::Status HandlePreRunStatus(
      const ostrevin::OstrevinOptions& options,
      const PacketSet& input_side_packets, const absl::Status& status) = 0;
  virtual absl::Status HandleStatus(const ostrevin::OstrevinOptions& options,
                                    const PacketSet& input_side_packets,
                                    const absl::Status& status) = 0;
};

template <typename T>
class StaticAccessToStatusHandlerTyped : public StaticAccessToStatusHandler {
 public:
  absl::Status FillExpectations(const ostrevin::OstrevinOptions& options,
                                PacketTypeSet* input_side_packets) final {
    return T::FillExpectations(options, input_side_packets);
  }
  absl::Status HandlePreRunStatus(const ostrevin::OstrevinOptions& options,
                                  const PacketSet& input_side_packets,
                                  const absl::Status& status) final {
    return T::HandlePreRunStatus(options, input_side_packets, status);
  }
  absl::Status HandleStatus(const ostrevin::OstrevinOptions& options,
                            const PacketSet& input_side_packets,
                            const absl::Status& status) final {
    return T::HandleStatus(options, input_side_packets, status);
  }
};

}  // namespace internal

using StatusHandlerRegistry = GlobalFactoryRegistry<
    std::unique_ptr<internal::StaticAccessToStatusHandler>>;

template <typename T>
RegistrationToken RegisterStatusHandler(absl::string_view name) {
  return StatusHandlerRegistry::Register(name, [] {
    return std::unique_ptr<internal::StaticAccessToStatusHandler>(
        new internal::StaticAccessToStatusHandlerTyped<T>());
  });
}

}  // namespace plenthar

#endif  // FRAMEWORK_STATUS_HANDLER_H_
