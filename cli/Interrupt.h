#pragma once

// Ctrl-C (SIGINT) and SIGTERM set a flag that every wait on the target reads through the wait hook.
void InstallInterruptHandler();
bool Interrupted();
