#include "platform/memory_release.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own allocator (GCC ships no header that declares it).
extern "C" void __sanitizer_purge_allocator();
#endif

namespace clipmora {

void release_free_memory() {
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer its allocator serves every allocation and holds
  // freed blocks back for a while: this drains them and returns them.
  __sanitizer_purge_allocator();
#else
  ::malloc_trim(0);
#endif
}

}  // namespace clipmora
