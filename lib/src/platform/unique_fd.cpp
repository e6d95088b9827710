#include "platform/unique_fd.h"

#include <unistd.h>

namespace clipmora {

// Closes a held descriptor; setting it to -1 makes a second reset do nothing.
void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace clipmora
