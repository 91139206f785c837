#pragma once

// Exit statuses of dk4xx-load; scripts on test benches rely on them, and every board's line in the
// board log names the status its outcome has.
enum ExitCode : int {
    kExitLoaded = 0, // loaded (and verified "All right" with --verify)
    kExitVerifyFailed = 1, // verify found differences
    kExitUsage = 2, // usage error or HEX file refused
    kExitPort = 3, // the port cannot be opened or set up
    kExitTarget = 4, // the target failed, or a connect or reply timeout
    kExitWorkingFiles = 5, // the working files cannot be written here
    kExitInterrupted = 130, // Ctrl-C
};

// The status of a load on several ports is the worst of theirs, in the order
// 130 > 5 > 4 > 3 > 2 > 1 > 0: an interruption first, then what stops every port on this machine
// (working files), a target, a port, the file, differences found. The statuses are numbered so
// that the worst is the highest.
constexpr int WorstExit(int a, int b)
{
    return a > b ? a : b;
}
