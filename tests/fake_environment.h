// An environment of variables a test sets, for the fakes of both programs.
#ifndef TESTS_FAKE_ENVIRONMENT_H_
#define TESTS_FAKE_ENVIRONMENT_H_

#include <map>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace fakes {

class FakeEnvironment : public platform::Environment {
 public:
  std::optional<std::string> get(const std::string& name) override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> values;
};

}  // namespace fakes

#endif  // TESTS_FAKE_ENVIRONMENT_H_
