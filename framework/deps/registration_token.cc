/*
 * Moves an undo action from token to token so that one owner at a time can run it.
 * RegistrationToken runs its action only on request, while Unregister builds on it and runs the
 * action from its destructor, on Reset or on being assigned over. Combine folds several actions
 * into a single closure.
 */
#include "framework/deps/registration_token.h"

#include <utility>

namespace plenthar {

RegistrationToken::RegistrationToken(std::function<void()> unregisterer)
    : unregister_function_(std::move(unregisterer)) {}

RegistrationToken::RegistrationToken(RegistrationToken&& other) noexcept
    : unregister_function_(std::move(other.unregister_function_)) {
  // A moved-from std::function is valid but its content is unspecified, so the explicit null is
  // what makes the source count as empty.
  other.unregister_function_ = nullptr;
}

RegistrationToken& RegistrationToken::operator=(
    RegistrationToken&& other) noexcept {
  if (this != &other) {
    unregister_function_ = std::move(other.unregister_function_);
    other.unregister_function_ = nullptr;
  }
  return *this;
}

void RegistrationToken::Unregister() {
  if (unregister_function_ != nullptr) {
    // Cleared before running, so an action that reaches this token again
    // finds nothing left to run.
    std::function<void()> f = std::move(unregister_function_);
    unregister_function_ = nullptr;
    f();
  }
}

RegistrationToken RegistrationToken::Combine(
    std::vector<RegistrationToken>& tokens) {
  std::vector<std::function<void()>> functions;
  functions.reserve(tokens.size());
  for (RegistrationToken& token : tokens) {
    if (token.unregister_function_ != nullptr) {
      functions.push_back(std::move(token.unregister_function_));
      token.unregister_function_ = nullptr;
    }
  }
  // With no live tokens the closure loops over nothing, so the result is non-null yet harmless to
  // run.
  return RegistrationToken([functions = std::move(functions)] {
    for (const auto& f : functions) f();
  });
}

RegistrationToken RegistrationToken::Combine(
    std::vector<RegistrationToken>&& tokens) {
  // The named parameter is an lvalue, so this picks the other overload and does not recurse.
  return Combine(tokens);
}

Unregister::Unregister(RegistrationToken token) : token_(std::move(token)) {}

Unregister::~Unregister() { token_.Unregister(); }

Unregister::Unregister(Unregister&& other) noexcept
    : token_(std::move(other.token_)) {}

Unregister& Unregister::operator=(Unregister&& other) noexcept {
  if (this != &other) {
    // Must come before the move, since assigning a token drops its old action unrun.
    token_.Unregister();
    token_ = std::move(other.token_);
  }
  return *this;
}

void Unregister::Reset(RegistrationToken token) {
  token_.Unregister();
  token_ = std::move(token);
}

}  // namespace plenthar
