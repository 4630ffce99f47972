#ifndef FRAMEWORK_DEPS_REGISTRATION_TOKEN_H_
#define FRAMEWORK_DEPS_REGISTRATION_TOKEN_H_

#include <functional>
#include <vector>

namespace plenthar {

// Undoes one registration (or several, see Combine). Discarding a token keeps
// the registration: only Unregister() undoes it.
class RegistrationToken {
 public:
  RegistrationToken() = default;
  explicit RegistrationToken(std::function<void()> unregisterer);

  RegistrationToken(RegistrationToken&& other) noexcept;
  // Takes the other token's action; an action this token held is dropped
  // without being run.
  RegistrationToken& operator=(RegistrationToken&& other) noexcept;

  RegistrationToken(const RegistrationToken&) = delete;
  RegistrationToken& operator=(const RegistrationToken&) = delete;

  // Runs the action once and forgets it; later calls do nothing.
  void Unregister();

  // One token whose action runs the actions of `tokens` in list order. The
  // given tokens are left empty.
  static RegistrationToken Combine(std::vector<RegistrationToken>& tokens);
  static RegistrationToken Combine(std::vector<RegistrationToken>&& tokens);

 private:
  std::function<void()> unregister_function_;
};

// Holds a token and unregisters it when destroyed.
class Unregister {
 public:
  Unregister() = default;
  explicit Unregister(RegistrationToken token);
  ~Unregister();

  Unregister(Unregister&& other) noexcept;
  // Unregisters the held token, then takes the other's.
  Unregister& operator=(Unregister&& other) noexcept;

  Unregister(const Unregister&) = delete;
  Unregister& operator=(const Unregister&) = delete;

  // Unregisters the held token and takes `token` in its place.
  void Reset(RegistrationToken token = RegistrationToken());

 private:
  RegistrationToken token_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_DEPS_REGISTRATION_TOKEN_H_
