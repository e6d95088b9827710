#pragma once

// How many threads whisper.cpp decodes a chunk with. Its threads wait for one
// another after every step of its graphs, hundreds of times a second, and a
// thread that waits for a processor held by other work holds up all of them:
// on a machine whose processors are all busy, eight threads decoded a clip
// several times slower than one. So a chunk gets no more threads than the
// processors that other work leaves free as it starts.

namespace clipmora {

// `thread_count` (the processors the engine may run on, at most 8), or fewer:
// the processors not taken by the tasks of the whole machine that run or wait
// to run now, apart from the caller, as a few readings over some hundredths
// of a second count them; one at least. `thread_count` when the system does
// not count its tasks.
int decoding_threads(int thread_count);

}  // namespace clipmora
