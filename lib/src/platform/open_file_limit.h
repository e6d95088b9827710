#pragma once

// How many files this process, and the processes it starts, may hold open.

namespace clipmora {

// Raises the soft limit of open files to the hard limit. Desktops start
// programs with a soft limit of 1,024 under a far higher hard one, and the
// processes a program starts inherit it: a web process that decodes hundreds
// of images at once holds more than that. Where the system refuses, the
// limit stays as it was.
void raise_open_file_limit();

}  // namespace clipmora
