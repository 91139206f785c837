#pragma once

// Every way the process is told to end sets a flag that every wait on the target reads through
// the wait hook, so that the port is closed and the working files are deleted before it ends:
// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT on POSIX systems; Ctrl-C, Ctrl-Break, closing the console
// window, logging off and shutting down on Windows. On POSIX systems SIGPIPE and SIGXFSZ are
// ignored: the write that raised them fails instead.
void InstallInterruptHandler();
bool Interrupted();
