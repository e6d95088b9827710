/*
 * Makes spoken Vietnamese test audio by running espeak-ng and then FFmpeg through run_quietly,
 * which spawns a program from PATH with its standard streams on /dev/null and waits for it. A
 * program that cannot be spawned makes the result none, so tests can skip; a program that runs and
 * fails throws.
 */
#include "support/spoken_test_audio.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace clipmora::testing {
namespace {

constexpr int kNotStarted = -1;

// Runs the program found on PATH with its output discarded; its exit status,
// or kNotStarted.
int run_quietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the strings in arguments, which outlive the spawn; posix_spawn's argv type
  // is not const.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return kNotStarted;

  int status = 0;
  pid_t waited = 0;
  // waitpid is retried whenever a signal interrupts it.
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) throw std::runtime_error("cannot wait for " + arguments.front());
  // A child ended by a signal counts as status 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

std::optional<std::filesystem::path> speak_vietnamese(const std::filesystem::path& folder, const std::string& name,
                                                      const std::string& text) {
  // For the name "hi", espeak-ng writes hi-22k.wav and FFmpeg turns it into hi.wav; the first file
  // stays in the folder.
  const std::filesystem::path raw = folder / (name + "-22k.wav");
  const std::filesystem::path wav = folder / (name + ".wav");
  const int spoken = run_quietly({"espeak-ng", "-v", "vi", "-w", raw.string(), text});
  if (spoken == kNotStarted) return std::nullopt;
  if (spoken != 0) throw std::runtime_error("espeak-ng failed with status " + std::to_string(spoken));
  const int converted = run_quietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                     raw.string(), "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", wav.string()});
  if (converted == kNotStarted) return std::nullopt;
  if (converted != 0) throw std::runtime_error("ffmpeg failed with status " + std::to_string(converted));
  return wav;
}

}  // namespace clipmora::testing
