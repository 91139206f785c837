#pragma once
// The fault matrix: every fault the loader may meet on the line, on disk or from its environment,
// with the one outcome each must have when `dk4xx-load --verify` meets it. FaultMatrixTest runs
// every row against simulated targets; MatrixTable prints the same rows as the README's table.

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

namespace matrix {

// Where the fault comes from.
enum class Source { Target, Line, Disk, Environment };

// How a run must end.
enum class Ending {
    Verified, // "Loading is completed", "All right", exit 0, the target holds the file's data
    LoadedNotVerified, // "Loading is completed" (the target holds the data), then no "All right"
    NotLoaded, // neither "Loading is completed" nor "All right"
};

// What the loader is doing when the row strikes, told by what it prints.
enum class Moment {
    None,
    WaitingForSync, // "Power up the target"
    Erasing, // "Target is connected"
    Loading, // the progress display's first "Loading" line
    ReadingBack, // "Loading is completed"
};

enum class Strike {
    None,
    KillTarget, // the target's process dies (SIGKILL): its line goes away
    Signal, // `signal` is sent to the loader
    AppendToHex, // records appended to the HEX file
    TruncateHex, // the HEX file cut to half its length
    RewriteHex, // the HEX file replaced by one with other data
    DeleteHex, // the HEX file removed
};

// What is in place before the loader starts.
enum class Setting {
    None,
    PortHeld, // another loader has the port open
    PortMissing, // the port named does not exist
    ReadOnlyFolder, // the current folder cannot be written (run as an unprivileged user)
    FileSizeLimit, // no file may grow beyond `limit` bytes (as on a full disk)
    StdoutClosed, // standard output is a pipe that nobody reads
    TwoLoaders, // a second loader with a target of its own starts in the same folder at once
};

// What the HEX file holds.
enum class HexContent {
    Plain, // data records and the end-of-file record
    EndMarkerInData, // data that spells the read-back end marker "CCDD" in every record
    Damaged, // a bad checksum on line 2
    Toolchain, // a leading extended linear address 0000 and a start linear address record
};

struct Row {
    std::string_view name;
    Source source;
    std::string_view fault; // for the table: what happens
    std::string_view detection; // for the table: how the loader tells
    std::vector<std::string_view> targetArgs = {}; // dk4xx-target-sim options
    std::vector<std::string_view> loaderArgs = {}; // dk4xx-load options besides -p, the file and --verify
    int exitStatus;
    std::string_view text; // printed on standard output or standard error
    Ending ending;
    Setting setting = Setting::None;
    Moment moment = Moment::None;
    Strike strike = Strike::None;
    int signal = 0;
    long limit = 0; // bytes, for FileSizeLimit
    HexContent hex = HexContent::Plain;
    int records = 40;
    // With TwoLoaders: the second target's options and how the second loader ends.
    std::vector<std::string_view> secondTargetArgs = {};
    int secondExitStatus = 0;
    Ending secondEnding = Ending::Verified;
};

const std::vector<Row>& Rows();

// dk4xx-target-sim options that inject no fault, so no row needs them.
const std::vector<std::string_view>& OptionsWithoutFault();

// The README's table of the rows, in Markdown.
std::string MarkdownTable();

} // namespace matrix
