// The process environment.
#ifndef PLATFORM_HOST_ENVIRONMENT_H_
#define PLATFORM_HOST_ENVIRONMENT_H_

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace platform {

// Reads variables straight from this process's environment through getenv: an unset name gives
// nullopt, a set but empty one an empty string.
class HostEnvironment : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

}  // namespace platform

#endif  // PLATFORM_HOST_ENVIRONMENT_H_
