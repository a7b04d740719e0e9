// Finding an earlier instance of the same program that waits for a child.
#ifndef WAVE_PLAYER_HOST_INSTANCE_GUARD_H_
#define WAVE_PLAYER_HOST_INSTANCE_GUARD_H_

namespace platform {

class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // True when a process among this one's ancestors runs the same program:
  // an instance waiting for the shell or command that (indirectly) started
  // this one. Instances that merely ran before never count.
  virtual bool earlierInstanceWaiting() = 0;
};

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_INSTANCE_GUARD_H_
