// Result of a platform call: success, or an error with the host's errno and
// a message. Platform code returns these; the caller decides what the user
// hears or sees.
#ifndef PLATFORM_STATUS_H_
#define PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status error(std::string message, int hostError = 0) {
    Status s;
    s.failed_ = true;
    s.message_ = std::move(message);
    s.hostError_ = hostError;
    return s;
  }

  bool isOk() const { return !failed_; }
  const std::string& message() const { return message_; }
  // The errno value behind the failure, 0 when there is none.
  int hostError() const { return hostError_; }

 private:
  bool failed_ = false;
  std::string message_;
  int hostError_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_STATUS_H_
