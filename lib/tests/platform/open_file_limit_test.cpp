#include "platform/open_file_limit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "testing/forked_child.h"

namespace clipmora {
namespace {

TEST(OpenFileLimitTest, TheSoftLimitIsRaisedToTheHardLimit) {
  rlimit start{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
  ASSERT_GT(start.rlim_max, rlim_t{600}) << "the test lowers the limits below the hard one it starts with";
  struct Case {
    std::string name;
    rlimit lowered;  // set in a child before the limit is raised
  };
  const std::vector<Case> cases = {
      {"soft lowered", {256, start.rlim_max}},
      {"soft and hard lowered", {256, 600}},
      {"soft already at the hard", {600, 600}},
  };
  for (const Case& c : cases) {
    // 0: raised to the hard limit; 1: left below it; 2: could not be set up.
    const auto status = testing::exit_status_in_forked_child([&] {
      if (::setrlimit(RLIMIT_NOFILE, &c.lowered) != 0) return 2;
      raise_open_file_limit();
      rlimit now{};
      if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return 2;
      return now.rlim_cur == c.lowered.rlim_max && now.rlim_max == c.lowered.rlim_max ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << c.name;
  }
}

}  // namespace
}  // namespace clipmora
