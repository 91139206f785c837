#pragma once

// Why the port could not be opened or set up; front ends turn it into advice for the user.
enum class PortError {
    None,
    InvalidPort, // a port number below 1, or a port text that names no port
    NoSuchDevice, // ENOENT, ENODEV, ENXIO
    PermissionDenied, // EACCES, EPERM
    Busy, // held by another program (lock or exclusive mode)
    NotATerminal, // the path is not a serial device
    Unsupported, // line settings the device does not take
    Other,
};
