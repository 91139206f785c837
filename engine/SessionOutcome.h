#pragma once
// What each action of a Session ended in. Front ends turn these into their own words (Texts.h),
// exit statuses or message boxes; the engine shows nothing itself.

#include <cstdint>

// Setting up the port: the initial update and Re-Set COM. The codes are those the initial update
// has always mapped to its messages.
enum class [[nodiscard]] PortOutcome : std::uint8_t {
    Ok = 0, OpenFailed = 2, SetupFailed = 3,
    NoPortChosen, // Re-Set COM with the blank port text an earlier failure left
};

// Choosing the HEX file (Browse).
enum class [[nodiscard]] ChooseOutcome : std::uint8_t {
    Opened,
    CannotOpen, // the file cannot be read (Session::HexCheck() says why); the earlier choice stays
    Refused, // the file would not load as written; Session::HexCheck() says where and why
};

enum class [[nodiscard]] ConnectOutcome : std::uint8_t {
    Connected,
    PortNotReady, // "Serial Port is not set up yet"
    AlreadyConnected, // "Target has already been connected"
    AcknowledgementFailed, // "Sending acknowledgement fails. Please restart PC"
    Cancelled, // the wait hook stopped the wait for the sync
    PortLost,
};

// Start Loading: the preconditions, the working files, the pre-pass and the erase.
enum class [[nodiscard]] StartOutcome : std::uint8_t {
    Started, // erase acknowledged; RunLoad now sends the records
    NotConnected, // "Target has not been already connected yet"
    NoHexFile, // "HEX file has not been already opened yet"
    LoadDone, // "Loading Hex file is done"
    HexRefused, // the file changed since it was chosen and no longer loads as written
    TmpFileFailed, // "TMP file can not be opened.Is harddriver write-protected?"
    ImageFailed, // the HEX file could not be read, or the expected image not written
    EraseRefused, // the target answered the erase with a wrong reply
    EraseNoReply, // the target did not answer the erase within the limit (the reply time limit, once set)
    TargetRestarted, // the target synced again instead of erasing: it must be connected anew
    Cancelled,
    PortLost,
};

// Sending the records and the end-of-load word.
enum class [[nodiscard]] LoadOutcome : std::uint8_t {
    Completed, // the target echoed the end of the load: "Loading is completed"
    NotStarted, // no Start Loading succeeded before
    NoReply, // the target stayed silent for the reply time limit
    Cancelled,
    PortLost,
    HexReadFailed,
    ImageWriteFailed,
};

// Read-back and verification.
enum class [[nodiscard]] VerifyOutcome : std::uint8_t {
    AllRight,
    Differences, // Session::Progress().mismatches says how many
    NoHexFile, // "HEX file has not been already opened yet"
    // No target takes the read request: none is connected, or the connected one has sent its image
    // already (it sends it once per power-up). Connect Target first.
    NotConnected,
    LoadNotCompleted, // a load was started and has not run: "Loading has not been completed yet"
    NoImages, // "No image to verify": the images of the load are gone
    HexRefused, // checking a board without a load: the file no longer loads as written
    ImageFailed, // a working file could not be written or read
    NoReply, // the target stayed silent for the reply time limit
    Cancelled,
    PortLost,
};
