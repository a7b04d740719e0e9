// The process environment.
#ifndef PLATFORM_ENVIRONMENT_H_
#define PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of a variable, or nothing when it is not set.
  virtual std::optional<std::string> get(const std::string& name) = 0;
};

}  // namespace platform

#endif  // PLATFORM_ENVIRONMENT_H_
