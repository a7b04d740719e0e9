// Notices on the terminal of a HostPlatform.
#ifndef PLATFORM_HOST_NOTICES_H_
#define PLATFORM_HOST_NOTICES_H_

#include <string>
#include <string_view>

#include "platform/host_platform.h"
#include "platform/notices.h"

namespace platform {

class HostNotices : public Notices {
 public:
  // `program` starts each line on standard error ("felthand").
  HostNotices(HostPlatform& host, std::string program)
      : host_(host), program_(std::move(program)) {}
  void show(std::string_view text) override;
  void report(std::string_view whole, std::string_view brief) override;

 private:
  HostPlatform& host_;
  std::string program_;
};

}  // namespace platform

#endif  // PLATFORM_HOST_NOTICES_H_
