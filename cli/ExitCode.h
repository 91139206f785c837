#pragma once

// Exit statuses of dk4xx-load; scripts on test benches rely on them.
enum ExitCode : int {
    kExitLoaded = 0, // loaded (and verified "All right" with --verify)
    kExitVerifyFailed = 1, // verify found differences
    kExitUsage = 2, // usage error or HEX file refused
    kExitPort = 3, // the port cannot be opened or set up
    kExitTarget = 4, // the target failed, or a connect or reply timeout
    kExitWorkingFiles = 5, // the working files cannot be written here
    kExitInterrupted = 130, // Ctrl-C
};
