/*
 * Ends the process through _exit, which skips atexit handlers and stdio flushing.
 */
#include "platform/process_exit.h"

#include <unistd.h>

namespace clipmora {

void exit_process(int status) { ::_exit(status); }

}  // namespace clipmora
