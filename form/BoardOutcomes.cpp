/*
 * Maps each of the session's three outcome kinds to the board log's outcome, or to nothing when
 * the outcome ends no board. The caller notes a board only for a mapped outcome, so an unmapped
 * one leaves the board in hand unlogged and uncounted. After each switch, the final return gives
 * nothing for a value outside the listed enumerators.
 */
#include "form/BoardOutcomes.h"

std::optional<BoardOutcome> BoardOutcomeOf(StartOutcome outcome)
{
    switch (outcome) {
    case StartOutcome::Started:
    case StartOutcome::NotConnected:
    case StartOutcome::NoHexFile:
    case StartOutcome::LoadDone:
    case StartOutcome::HexRefused:
    case StartOutcome::TmpFileFailed:
    // Started hands over to the load's outcome; the rest leave the board untouched: a refused
    // precondition, a load already done, or a file or working-file failure before the erase.
    case StartOutcome::ImageFailed: return std::nullopt;
    case StartOutcome::EraseRefused: return BoardOutcome::EraseFailed;
    case StartOutcome::EraseNoReply: return BoardOutcome::EraseNoReply;
    case StartOutcome::TargetRestarted: return BoardOutcome::TargetRestarted;
    case StartOutcome::Cancelled: return BoardOutcome::Cancelled;
    case StartOutcome::PortLost: return BoardOutcome::PortGone;
    }
    // Reached only for a value that matches no listed enumerator.
    return std::nullopt;
}

std::optional<BoardOutcome> BoardOutcomeOf(LoadOutcome outcome)
{
    switch (outcome) {
    case LoadOutcome::Completed: return BoardOutcome::Loaded;
    case LoadOutcome::NotStarted: return std::nullopt;
    case LoadOutcome::NoReply: return BoardOutcome::NoReply;
    case LoadOutcome::Cancelled: return BoardOutcome::Cancelled;
    case LoadOutcome::PortLost: return BoardOutcome::PortGone;
    // Read and write failures of the load take the same outcomes as a refused file and a disk
    // failure in the verification below.
    case LoadOutcome::HexReadFailed: return BoardOutcome::HexRefused;
    case LoadOutcome::ImageWriteFailed: return BoardOutcome::DiskFailed;
    }
    return std::nullopt;
}

std::optional<BoardOutcome> BoardOutcomeOf(VerifyOutcome outcome)
{
    switch (outcome) {
    case VerifyOutcome::AllRight: return BoardOutcome::Passed;
    case VerifyOutcome::Differences: return BoardOutcome::Differences;
    case VerifyOutcome::NoHexFile:
    case VerifyOutcome::NotConnected:
    // No image was asked for: no file, no board connected, or no completed load.
    case VerifyOutcome::LoadNotCompleted: return std::nullopt;
    case VerifyOutcome::NoImages:
    // A missing image and a failed one both count as disk failures.
    case VerifyOutcome::ImageFailed: return BoardOutcome::DiskFailed;
    case VerifyOutcome::HexRefused: return BoardOutcome::HexRefused;
    case VerifyOutcome::NoReply: return BoardOutcome::NoReply;
    case VerifyOutcome::Cancelled: return BoardOutcome::Cancelled;
    case VerifyOutcome::PortLost: return BoardOutcome::PortGone;
    }
    return std::nullopt;
}
