#pragma once
// The launcher program's whole run, from its command line to its exit code. The program passes the
// system's elevation probe; a test build of the program passes one that plays another system.
#include "launcher/program/ElevationCheck.h"

// 0 for every normal end; 1 when the built-in update key is damaged.
int RunLauncherProgram(int argc, char** argv, sElevationProbe elevation);
