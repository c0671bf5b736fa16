// The sound server's command-line clients (pacat, parec) as child processes
// on a pipe, for the players and recorders of the tests.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts Argv with its standard input (Write) or output (!Write) on a pipe;
// returns the parent's end, or -1. Pid: the child's.
int SpawnOnPipe(const std::vector<std::string>& Argv, bool Write, pid_t& Pid);
// Ends the child (SIGTERM, then SIGKILL after 2 s) and waits for it.
void Reap(pid_t Pid);
// pacat's or parec's arguments for raw 16-bit stereo at 44,100 Hz on Device.
std::vector<std::string> PaArgs(const char* Program, const std::string& Device);
