#pragma once
#include <cstdint>

// A failure of the file layer that stopped the engine; front ends report it.
enum class EngineFault : std::uint8_t {
    None,
    HexReadFailed, // the HEX file could not be read
    ImageWriteFailed, // a working file could not be written, written out, rewound or read (a full disk)
    NoImages, // verification started without the working files of a load
    WorkingFilesNotRemoved, // a working file could not be closed or deleted, or another file took its name
};
