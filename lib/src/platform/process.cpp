#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/environment.h"
#include "platform/pipes.h"
#include "platform/system_error_text.h"

extern char** environ;

namespace clipmora {
namespace {

// Everything the child needs between fork and exec, prepared beforehand:
// after a fork in a threaded process the child may only make
// async-signal-safe calls, so it must not allocate.
struct ExecPlan {
  std::vector<std::string> candidates;  // program paths tried in order
  std::vector<std::string> argument_texts;
  std::vector<char*> argv;
  std::vector<std::string> environment_texts;
  std::vector<char*> envp;
  int stdio_sources[3] = {-1, -1, -1};
  int error_report_fd = -1;  // the child writes errno here when exec fails
  pid_t parent = 0;
  bool outlives_parent = false;
  bool own_process_group = false;
};

std::vector<std::string> program_candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  if (program.empty()) return {};
  // Empty PATH entries (the current folder) are not searched: a file that
  // happens to lie in the working folder never stands in for a tool.
  std::string search = environment_variable("PATH").value_or("/usr/bin:/bin");
  std::vector<std::string> candidates;
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    if (end > start) candidates.push_back(search.substr(start, end - start) + "/" + program);
    start = end + 1;
  }
  return candidates;
}

std::vector<std::string> child_environment(const std::optional<std::string>& path_variable) {
  std::vector<std::string> texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (path_variable && text.substr(0, 5) == "PATH=") continue;
    texts.emplace_back(text);
  }
  if (path_variable) texts.push_back("PATH=" + *path_variable);
  return texts;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void run_child(const ExecPlan& plan) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, nullptr);

  if (plan.outlives_parent) {
    setsid();  // a session of its own, which is a process group of its own too
  } else {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != plan.parent) _exit(127);  // the parent is already gone
    // Before exec, so that every process the program starts joins the group.
    if (plan.own_process_group) setpgid(0, 0);
  }

  // Lift the sources above 2 first, so that placing one cannot overwrite another.
  int lifted[3];
  for (int i = 0; i < 3; ++i) lifted[i] = fcntl(plan.stdio_sources[i], F_DUPFD_CLOEXEC, 3);
  for (int i = 0; i < 3; ++i) {
    if (lifted[i] < 0 || dup2(lifted[i], i) < 0) {
      int error = errno;
      (void)!write(plan.error_report_fd, &error, sizeof error);
      _exit(127);
    }
  }
  close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);

  int error = ENOENT;
  bool access_denied = false;
  for (const auto& candidate : plan.candidates) {
    execve(candidate.c_str(), plan.argv.data(), plan.envp.data());
    error = errno;
    if (error == EACCES) access_denied = true;
    if (error != ENOENT && error != ENOTDIR && error != EACCES && error != ELOOP && error != ENAMETOOLONG) break;
  }
  if (access_denied && (error == ENOENT || error == ENOTDIR)) error = EACCES;
  (void)!write(plan.error_report_fd, &error, sizeof error);
  _exit(127);
}

// Children are forked from this one thread, which lives as long as the
// process: the kernel's parent-death signal follows the thread that forked,
// so a child forked from a request's thread would die when that thread ends.
class ForkThread {
 public:
  static ForkThread& instance() {
    static ForkThread* thread = new ForkThread;  // never destroyed: it serves until the process ends
    return *thread;
  }

  pid_t fork_child(const ExecPlan& plan) {
    std::packaged_task<pid_t()> job([&plan] {
      pid_t pid = fork();
      if (pid == 0) run_child(plan);
      return pid < 0 ? -errno : pid;
    });
    auto result = job.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(&job);
    }
    job_ready_.notify_one();
    return result.get();
  }

 private:
  ForkThread() {
    std::thread([this] { serve(); }).detach();
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      job_ready_.wait(lock, [this] { return !jobs_.empty(); });
      auto* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      (*job)();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::deque<std::packaged_task<pid_t()>*> jobs_;
};

ProcessExit exit_from(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return ProcessExit{info.si_status, 0};
  return ProcessExit{-1, info.si_status};
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      own_process_group_(other.own_process_group_),
      kill_requested_(other.kill_requested_.load()),
      standard_input_(std::move(other.standard_input_)),
      standard_output_(std::move(other.standard_output_)),
      standard_error_(std::move(other.standard_error_)),
      exit_(std::move(other.exit_)) {}

ChildProcess::~ChildProcess() {
  if (!pidfd_.is_open() || exit_) return;
  kill();
  (void)reap();
}

void ChildProcess::kill() {
  kill_requested_ = true;
  if (pidfd_.is_open()) syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
}

Result<ProcessExit> ChildProcess::reap() {
  if (exit_) return *exit_;
  siginfo_t info{};
  if (own_process_group_) {
    // Wait for the end without reaping, so that the group's id (the child's
    // own) cannot belong to anyone else while the group is killed.
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return fail(system_error_text(errno));
    }
    if (kill_requested_) ::kill(-pid_, SIGKILL);  // no group yet when the child ended before forming it
  }
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  exit_ = exit_from(info);
  return *exit_;
}

Result<ProcessExit> ChildProcess::wait(std::stop_token stop) {
  std::stop_callback kill_on_stop(stop, [this] { kill(); });
  return reap();
}

Result<std::optional<ProcessExit>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (exit_) return std::optional<ProcessExit>(*exit_);
  pollfd ready{pidfd_.get(), POLLIN, 0};
  int count;
  while ((count = poll(&ready, 1, static_cast<int>(timeout.count()))) < 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  if (count == 0) return std::optional<ProcessExit>();
  auto ended = reap();
  if (!ended) return ended.failure();
  return std::optional<ProcessExit>(*ended);
}

std::string signal_name(int signal) {
  if (const char* abbreviation = sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
  return std::to_string(signal);
}

Result<ChildProcess> start_process(const ProcessCommand& command) {
  auto error_report = open_pipe();
  if (!error_report) return error_report.failure();
  UniqueFd null_device(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device.is_open()) return fail(system_error_text(errno));

  ExecPlan plan;
  plan.candidates = program_candidates(command.program);
  plan.argument_texts.push_back(command.program);
  plan.argument_texts.insert(plan.argument_texts.end(), command.arguments.begin(), command.arguments.end());
  plan.argv = pointers_to(plan.argument_texts);
  plan.environment_texts = child_environment(command.path_variable);
  plan.envp = pointers_to(plan.environment_texts);
  plan.error_report_fd = error_report->write_end.get();
  plan.parent = getpid();
  plan.outlives_parent = command.outlives_parent;
  plan.own_process_group = command.own_process_group;

  // The parent keeps one end of each pipe; the child's end is closed here
  // once the child has its copy.
  UniqueFd child_ends[3];
  UniqueFd parent_ends[3];
  const StdioMode modes[3] = {command.standard_input, command.standard_output, command.standard_error};
  for (int i = 0; i < 3; ++i) {
    if (modes[i] == StdioMode::null_device) {
      plan.stdio_sources[i] = null_device.get();
      continue;
    }
    auto pipe = open_pipe();
    if (!pipe) return pipe.failure();
    bool child_reads = i == 0;
    child_ends[i] = std::move(child_reads ? pipe->read_end : pipe->write_end);
    parent_ends[i] = std::move(child_reads ? pipe->write_end : pipe->read_end);
    plan.stdio_sources[i] = child_ends[i].get();
  }

  pid_t pid = ForkThread::instance().fork_child(plan);
  if (pid < 0) return fail(system_error_text(-pid));
  error_report->write_end.reset();
  for (auto& end : child_ends) end.reset();
  null_device.reset();

  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  int pidfd_error = errno;
  ChildProcess child(pid, std::move(pidfd), command.own_process_group);
  if (!child.pidfd_.is_open()) {
    ::kill(pid, SIGKILL);
    siginfo_t ignored{};
    waitid(P_PID, static_cast<id_t>(pid), &ignored, WEXITED);
    return fail(system_error_text(pidfd_error));
  }

  int exec_error = 0;
  auto got = read_some(error_report->read_end.get(), reinterpret_cast<char*>(&exec_error), sizeof exec_error);
  if (got && *got > 0) {
    (void)child.reap();
    return fail(system_error_text(exec_error));
  }
  child.standard_input_ = std::move(parent_ends[0]);
  child.standard_output_ = std::move(parent_ends[1]);
  child.standard_error_ = std::move(parent_ends[2]);
  return child;
}

bool program_found(const std::string& program) {
  for (const auto& candidate : program_candidates(program)) {
    struct stat facts {};
    if (stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return true;
  }
  return false;
}

void let_child_run(ChildProcess child) {
  std::thread([running = std::move(child)]() mutable { (void)running.wait(std::stop_token()); }).detach();
}

}  // namespace clipmora
