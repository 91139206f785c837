#pragma once

// Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGQUIT set a flag that every wait on the target reads
// through the wait hook, so every way the process is told to end closes the port and deletes the
// working files. SIGPIPE is ignored.
void InstallInterruptHandler();
bool Interrupted();
