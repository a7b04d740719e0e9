// The child's end of the news pipe: the descriptor its parent named in
// the environment.
#ifndef PLATFORM_HOST_NEWS_OUTLET_H_
#define PLATFORM_HOST_NEWS_OUTLET_H_

#include <optional>
#include <string>

#include "platform/child_news.h"

namespace platform {

class HostNewsOutlet : public NewsOutlet {
 public:
  // `variable` is the value of kChildNewsVariable. It names the outlet only
  // when it is a plain decimal number above 2 of a descriptor open on a
  // pipe that can be written; anything else (unset, a word, the standard
  // streams, a file, a closed descriptor) gives an outlet that sends
  // nothing. A pipe that is taken is made non-blocking and close-on-exec,
  // so that no program this one starts inherits it.
  explicit HostNewsOutlet(const std::optional<std::string>& variable);
  ~HostNewsOutlet() override;
  HostNewsOutlet(const HostNewsOutlet&) = delete;
  HostNewsOutlet& operator=(const HostNewsOutlet&) = delete;

  bool connected() const { return fd_ >= 0; }
  // One write of the whole line; a full pipe or a reader that is gone
  // drops it.
  void send(const ChildNews& news) override;

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_HOST_NEWS_OUTLET_H_
