/*
 * Hands the process to start_engine_runtime, which never returns.
 */
#include "main/engine_startup.h"

int main(int argc, char** argv) { clipmora::start_engine_runtime(argc, argv); }
