/*
 * Raises the soft open-file limit to the hard one, doing nothing when reading fails or both
 * already match.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

namespace clipmora {

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace clipmora
