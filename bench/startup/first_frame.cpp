// Times a program from exec to its first frame: the program writes a picture of its window into
// DIR once it has presented it (the player with TONLARK_SDL_SNAPSHOT=DIR, one_frame with DIR),
// and the time to the first file completed there is printed in microseconds. The program's
// process group is ended then.
//   first_frame DIR COMMAND [ARGUMENT...]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_frame DIR COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, argv[1], IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    std::perror("first_frame: inotify");
    return 1;
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[2], nullptr, &attributes, argv + 2, environ) != 0) {
    std::perror("first_frame: spawn");
    return 1;
  }
  pollfd event{watch, POLLIN, 0};
  const bool framed = poll(&event, 1, 30000) == 1;
  const auto elapsed = std::chrono::steady_clock::now() - start;
  kill(-pid, SIGKILL);  // the figure is taken; SDL would turn SIGTERM into a quit event the splash ignores
  waitpid(pid, nullptr, 0);
  if (!framed) {
    std::fprintf(stderr, "first_frame: no frame within 30 s\n");
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  return 0;
}
