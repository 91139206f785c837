/*
 * Builds a fixed table of fault scenarios for a loader talking to a simulated target, and renders
 * that table as Markdown. Each Row names a fault, where it comes from, the simulated target's
 * arguments, any loader arguments, and the exit status, text and ending the loader is expected to
 * produce. Paced and Split prepend common target arguments while the rows are built. Rows() builds
 * the table once and hands out the same vector on every call. MarkdownTable walks that vector in
 * order and formats each row through SourceName, Options and Outcome, with Quoted flattening the
 * expected text into one cell.
 */
#include "FaultMatrix.h"

#include "engine/Texts.h"

namespace matrix {
namespace {

// Short local names for shared texts from engine/Texts.h, so that every row expecting the loader's
// success or error-count text follows any change made there.
constexpr std::string_view kAllRight = texts::kAllRight;
// Used by the rows whose verify failure count is not pinned to a number, such as a dropped
// read-back byte, where only the suffix is expected.
constexpr std::string_view kErrors = texts::kErrorsSuffix;

using Args = std::vector<std::string_view>;

// A target at the pace of a real line.
Args Paced(Args args)
{
    // The pair goes at the front, so the baud option comes before any fault options. Paced({}) is
    // exactly {"--baud", "38400"}, and Paced(Split({"--noise", "200"})) gives {"--baud", "38400",
    // "--chunked", "--noise", "200"}, because Split runs first and Paced then inserts in front of
    // its result.
    args.insert(args.begin(), { "--baud", "38400" });
    // The argument list is taken by value and changed in place, so the caller's list stays as it
    // was.
    return args;
}

// A target whose every output arrives cut into pieces.
Args Split(Args args)
{
    // A single flag at the front, with no value after it. Rows that are both paced and split wrap
    // this call in Paced, which puts the baud pair ahead of it.
    args.insert(args.begin(), "--chunked");
    return args;
}

// Each row uses C++20 designated initializers, which must follow the order in which Row declares
// its members. A new field has to be placed in that order in every row that sets it, and fields a
// row leaves out take Row's own default member values.
std::vector<Row> MakeRows()
{
    // The rows come in groups: single target and line faults; several faults at once, mostly paced
    // and split; the target's line going away in each phase; environment settings and signals; and
    // disk faults. The "\n2errors\n" rows expect one changed read-back byte to count as two
    // errors, one per hex digit. The two-loader rows give the second loader its own target
    // arguments and, where the runs differ, their own exit status and ending.
    return {
        // The simulated target's faults, one at a time.
        { .name = "clean_line",
            .source = Source::Target,
            .fault = "no fault (the reference run)",
            .detection = "every echo matches, the read-back equals the expected image",
            .targetArgs = Paced({}),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "noise_before_sync",
            .source = Source::Line,
            .fault = "random bytes before the first sync",
            .detection = "the sync scanner skips them and realigns on the sync",
            .targetArgs = Paced({ "--noise", "200" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "late_ready_after_acknowledgement",
            .source = Source::Target,
            .fault = "the ready byte comes 300 ms after the acknowledgement, twice",
            .detection = "no ready byte within 100 ms: the handshake takes the next sync",
            .targetArgs = Paced({ "--late-ready", "2", "--late-ready-ms", "300" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "bad_echo",
            .source = Source::Line,
            .fault = "one byte of a record's echo changed",
            .detection = "the echo differs from the frame: the frame is sent again",
            .targetArgs = Paced({ "--corrupt-echo", "7" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "bad_echo_of_the_record_number",
            .source = Source::Line,
            .fault = "the record number in a frame's echo changed",
            .detection = "the echo differs from the frame: the frame is sent again",
            .targetArgs = Paced({ "--corrupt-echo", "12", "--corrupt-echo-offset", "5" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "bad_echo_of_the_last_data_bytes",
            .source = Source::Line,
            .fault = "a byte in the last 8 data bytes of a frame's echo changed",
            .detection = "not at the echo (only its first 16 bytes are compared); the verify checks what the "
                         "target stored",
            .targetArgs = Paced({ "--corrupt-echo", "5", "--corrupt-echo-offset", "20" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "short_echo",
            .source = Source::Line,
            .fault = "a record's echo stops after 12 bytes; the next ready byte comes after the echo wait",
            .detection = "the 5 s echo wait ends with a short echo: the frame is sent again",
            .targetArgs = Paced({ "--short-echo", "7" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "short_echo_ready_byte_within_the_echo_wait",
            .source = Source::Target,
            .fault = "a record's echo stops after 6 bytes and the ready byte follows at once",
            .detection = "the ready byte is read as part of the echo; `--reply-timeout` ends the wait for the next one",
            .targetArgs = Paced({ "--short-echo", "7", "--short-echo-bytes", "6", "--short-echo-ready-ms", "50" }),
            .loaderArgs = { "--reply-timeout", "1" },
            .exitStatus = 4,
            .text = "the target stayed silent for 1 s while loading",
            .ending = Ending::NotLoaded },
        { .name = "wrong_erase_reply",
            .source = Source::Target,
            .fault = "the erase is answered \"$*#ERR\"",
            .detection = "the erase reply scanner fails on the reply's tail",
            .targetArgs = { "--wrong-erase-reply" },
            .exitStatus = 4,
            .text = texts::kEraseFails,
            .ending = Ending::NotLoaded },
        { .name = "no_erase_reply",
            .source = Source::Target,
            .fault = "the erase is never answered",
            .detection = "`--reply-timeout` bounds the erase",
            .targetArgs = { "--no-erase-reply" },
            .loaderArgs = { "--reply-timeout", "1" },
            .exitStatus = 4,
            .text = "the target did not answer the erase command within 1 s",
            .ending = Ending::NotLoaded },
        { .name = "erase_slower_than_the_reply_timeout",
            .source = Source::Target,
            .fault = "the erase takes 3 s, the reply time limit is 1 s",
            .detection = "`--reply-timeout` bounds the erase",
            .targetArgs = { "--erase-delay", "3000" },
            .loaderArgs = { "--reply-timeout", "1" },
            .exitStatus = 4,
            .text = "the target did not answer the erase command within 1 s",
            .ending = Ending::NotLoaded },
        { .name = "target_restarts_on_the_erase",
            .source = Source::Target,
            .fault = "the target restarts on the erase command and syncs again instead of answering",
            .detection = "the erase reply scanner meets the target's sync: it ends at once, with no time limit set",
            .targetArgs = { "--restart-on-erase", "1" },
            .exitStatus = 4,
            .text = texts::kTargetRestarted,
            .ending = Ending::NotLoaded },
        { .name = "stray_bytes_before_erase_reply",
            .source = Source::Line,
            .fault = "stray bytes before the erase reply",
            .detection = "the erase reply scanner skips them",
            .targetArgs = Paced({ "--stray-before-erase", "50" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "target_silent_mid_load",
            .source = Source::Target,
            .fault = "the target falls silent on the 10th frame",
            .detection = "`--reply-timeout` ends the wait for the echo",
            .targetArgs = Paced({ "--stop-after", "10" }),
            .loaderArgs = { "--reply-timeout", "1" },
            .exitStatus = 4,
            .text = "the target stayed silent for 1 s while loading",
            .ending = Ending::NotLoaded },
        { .name = "read_back_byte_changed",
            .source = Source::Line,
            .fault = "one byte of the read-back changed",
            .detection = "the verify counts both hex digits of the byte",
            .targetArgs = Paced({ "--corrupt-readback", "37" }),
            .exitStatus = 1,
            .text = "\n2errors\n",
            .ending = Ending::LoadedNotVerified },
        { .name = "read_back_byte_dropped",
            .source = Source::Line,
            .fault = "one byte missing from the read-back",
            .detection = "the verify compares every character, the missing ones too",
            .targetArgs = Paced({ "--drop-readback", "100" }),
            .exitStatus = 1,
            .text = kErrors,
            .ending = Ending::LoadedNotVerified },
        { .name = "read_back_last_byte_dropped",
            .source = Source::Line,
            .fault = "the last byte of the image missing from the read-back",
            .detection = "the read-back is shorter than the image: the missing characters count",
            .targetArgs = Paced({ "--drop-readback", "639" }),
            .exitStatus = 1,
            .text = kErrors,
            .ending = Ending::LoadedNotVerified },
        { .name = "bytes_before_read_back",
            .source = Source::Line,
            .fault = "bytes before the read-back's start marker",
            .detection = "nothing counts before the start marker",
            .targetArgs = Paced({ "--readback-preamble", "300" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "output_in_pieces",
            .source = Source::Line,
            .fault = "every reply arrives in pieces of 1 to 5 bytes, up to 3 ms apart",
            .detection = "markers and echoes are assembled across reads",
            .targetArgs = Paced(Split({})),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "usb_adapter_latency",
            .source = Source::Line,
            .fault = "a USB serial adapter holds replies back for its 16 ms latency timer",
            .detection = "waits are long enough for a held-back reply",
            .targetArgs = Paced({ "--adapter-latency", "16" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "target_powered_up_late",
            .source = Source::Target,
            .fault = "the target powers up 700 ms after the loader starts",
            .detection = "the loader waits for the sync",
            .targetArgs = Paced({ "--power-up-delay", "700" }),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "target_never_powered_up",
            .source = Source::Target,
            .fault = "the target never sends its sync",
            .detection = "`--connect-timeout` ends the wait for the sync",
            .targetArgs = { "--wait-power-up" },
            .loaderArgs = { "--connect-timeout", "0.5" },
            .exitStatus = 4,
            .text = "no sync from the target within 0.5 s",
            .ending = Ending::NotLoaded },

        // Several at once, at the pace of a real line and cut into pieces.
        { .name = "noise_and_late_ready_in_pieces",
            .source = Source::Line,
            .fault = "noise, a late ready byte, replies in pieces",
            .detection = "as each alone",
            .targetArgs = Paced(Split({ "--noise", "200", "--late-ready", "1" })),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "bad_and_short_echoes_in_pieces",
            .source = Source::Line,
            .fault = "a changed echo and a short echo, replies in pieces",
            .detection = "as each alone",
            .targetArgs = Paced(Split({ "--corrupt-echo", "3", "--short-echo", "9" })),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "stray_bytes_everywhere_in_pieces",
            .source = Source::Line,
            .fault = "stray bytes before the erase reply and the read-back, replies in pieces",
            .detection = "as each alone",
            .targetArgs = Paced(Split({ "--stray-before-erase", "50", "--readback-preamble", "300" })),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified },
        { .name = "read_back_byte_changed_in_pieces",
            .source = Source::Line,
            .fault = "a changed read-back byte, replies in pieces",
            .detection = "as alone",
            .targetArgs = Paced(Split({ "--corrupt-readback", "200" })),
            .exitStatus = 1,
            .text = "\n2errors\n",
            .ending = Ending::LoadedNotVerified },
        { .name = "read_back_byte_dropped_behind_an_adapter",
            .source = Source::Line,
            .fault = "a missing read-back byte, replies in pieces behind a USB adapter",
            .detection = "as alone",
            .targetArgs = Split({ "--adapter-latency", "16", "--drop-readback", "50" }),
            .exitStatus = 1,
            .text = kErrors,
            .ending = Ending::LoadedNotVerified },
        { .name = "target_silent_mid_load_in_pieces",
            .source = Source::Target,
            .fault = "the target falls silent on the 20th frame, replies in pieces",
            .detection = "as alone",
            .targetArgs = Paced(Split({ "--stop-after", "20" })),
            .loaderArgs = { "--reply-timeout", "1" },
            .exitStatus = 4,
            .text = "the target stayed silent for 1 s while loading",
            .ending = Ending::NotLoaded },
        { .name = "wrong_erase_reply_after_stray_bytes_in_pieces",
            .source = Source::Target,
            .fault = "stray bytes, then \"$*#ERR\", in pieces",
            .detection = "as alone",
            .targetArgs = Split({ "--stray-before-erase", "30", "--wrong-erase-reply" }),
            .exitStatus = 4,
            .text = texts::kEraseFails,
            .ending = Ending::NotLoaded },
        { .name = "end_marker_in_the_data_in_pieces",
            .source = Source::Disk,
            .fault = "image data that holds the read-back end marker \"CCDD\", replies in pieces",
            .detection = "the read-back ends where the image ends, not at a marker inside it",
            .targetArgs = Paced(Split({ "--readback-preamble", "20" })),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified,
            .hex = HexContent::EndMarkerInData },

        // The target's line goes away in each phase.
        { .name = "target_gone_waiting_for_sync",
            .source = Source::Target,
            .fault = "the target's line goes away while the loader waits for the sync",
            .detection = "the port reports a hang-up",
            .targetArgs = { "--wait-power-up" },
            .exitStatus = 4,
            .text = "the port went away while waiting for the target's sync",
            .ending = Ending::NotLoaded,
            .moment = Moment::WaitingForSync,
            .strike = Strike::KillTarget },
        { .name = "target_gone_during_erase",
            .source = Source::Target,
            .fault = "the target's line goes away during the erase",
            .detection = "the port reports a hang-up",
            .targetArgs = { "--erase-delay", "60000" },
            .exitStatus = 4,
            .text = "the port went away while erasing the target",
            .ending = Ending::NotLoaded,
            .moment = Moment::Erasing,
            .strike = Strike::KillTarget },
        { .name = "target_gone_during_load",
            .source = Source::Target,
            .fault = "the target's line goes away during the load",
            .detection = "the port reports a hang-up",
            .targetArgs = Paced({ "--stop-after", "10" }),
            .exitStatus = 4,
            .text = "the port went away while loading",
            .ending = Ending::NotLoaded,
            .moment = Moment::Loading,
            .strike = Strike::KillTarget },
        { .name = "target_gone_during_read_back",
            .source = Source::Target,
            .fault = "the target's line goes away during the read-back",
            .detection = "the port reports a hang-up",
            .targetArgs = Paced({ "--readback-preamble", "1000000" }),
            .exitStatus = 4,
            .text = "the port went away while reading the image back",
            .ending = Ending::LoadedNotVerified,
            .moment = Moment::ReadingBack,
            .strike = Strike::KillTarget },

        // The environment.
        { .name = "port_held_by_another_loader",
            .source = Source::Environment,
            .fault = "another loader has the port open",
            .detection = "the port's lock is taken",
            .targetArgs = { "--wait-power-up" },
            .exitStatus = 3,
            .text = "held by another program",
            .ending = Ending::NotLoaded,
            .setting = Setting::PortHeld },
        { .name = "port_missing",
            .source = Source::Environment,
            .fault = "the port named does not exist",
            .detection = "opening the device fails",
            .exitStatus = 3,
            .text = "no such device",
            .ending = Ending::NotLoaded,
            .setting = Setting::PortMissing },
        { .name = "standard_output_closed",
            .source = Source::Environment,
            .fault = "nobody reads standard output (the loader piped into `head -n 1`)",
            .detection = "writes to standard output fail; SIGPIPE is ignored",
            .targetArgs = Paced({}),
            .exitStatus = 0,
            .text = "",
            .ending = Ending::Verified,
            .setting = Setting::StdoutClosed },
        { .name = "sigint_during_load",
            .source = Source::Environment,
            .fault = "Ctrl-C (SIGINT) during the load",
            .detection = "the wait hook sees the signal's flag",
            .targetArgs = Paced({ "--stop-after", "10" }),
            .exitStatus = 130,
            .text = "interrupted",
            .ending = Ending::NotLoaded,
            .moment = Moment::Loading,
            .strike = Strike::Signal,
            .signal = SIGINT },
        { .name = "sigterm_during_load",
            .source = Source::Environment,
            .fault = "SIGTERM during the load",
            .detection = "the wait hook sees the signal's flag",
            .targetArgs = Paced({ "--stop-after", "10" }),
            .exitStatus = 130,
            .text = "interrupted",
            .ending = Ending::NotLoaded,
            .moment = Moment::Loading,
            .strike = Strike::Signal,
            .signal = SIGTERM },
        { .name = "sighup_during_load",
            .source = Source::Environment,
            .fault = "SIGHUP during the load (the terminal closed)",
            .detection = "the wait hook sees the signal's flag",
            .targetArgs = Paced({ "--stop-after", "10" }),
            .exitStatus = 130,
            .text = "interrupted",
            .ending = Ending::NotLoaded,
            .moment = Moment::Loading,
            .strike = Strike::Signal,
            .signal = SIGHUP },
        { .name = "sigquit_during_load",
            .source = Source::Environment,
            .fault = "SIGQUIT (Ctrl-\\) during the load",
            .detection = "the wait hook sees the signal's flag",
            .targetArgs = Paced({ "--stop-after", "10" }),
            .exitStatus = 130,
            .text = "interrupted",
            .ending = Ending::NotLoaded,
            .moment = Moment::Loading,
            .strike = Strike::Signal,
            .signal = SIGQUIT },
        { .name = "sigint_during_erase",
            .source = Source::Environment,
            .fault = "Ctrl-C (SIGINT) during the erase",
            .detection = "the wait hook sees the signal's flag",
            .targetArgs = { "--erase-delay", "60000" },
            .exitStatus = 130,
            .text = "interrupted",
            .ending = Ending::NotLoaded,
            .moment = Moment::Erasing,
            .strike = Strike::Signal,
            .signal = SIGINT },
        { .name = "sigint_during_read_back",
            .source = Source::Environment,
            .fault = "Ctrl-C (SIGINT) during the read-back",
            .detection = "the wait hook sees the signal's flag",
            .targetArgs = Paced({ "--readback-preamble", "1000000" }),
            .exitStatus = 130,
            .text = "interrupted",
            .ending = Ending::LoadedNotVerified,
            .moment = Moment::ReadingBack,
            .strike = Strike::Signal,
            .signal = SIGINT },

        // The disk.
        { .name = "read_only_folder",
            .source = Source::Disk,
            .fault = "the current folder cannot be written",
            .detection = "creating the working files fails",
            .exitStatus = 5,
            .text = texts::kTmpFileFails,
            .ending = Ending::NotLoaded,
            .setting = Setting::ReadOnlyFolder },
        { .name = "disk_full_writing_the_expected_image",
            .source = Source::Disk,
            .fault = "the disk fills up while the expected image is written (`ulimit -f`)",
            .detection = "a write or the flush of the working file fails",
            .exitStatus = 5,
            .text = "write the working files in the current directory",
            .ending = Ending::NotLoaded,
            .setting = Setting::FileSizeLimit,
            .limit = 600 },
        { .name = "disk_full_writing_the_read_back",
            .source = Source::Disk,
            .fault = "the disk fills up while the read-back image is written (`ulimit -f`)",
            .detection = "a write or the flush of the working file fails",
            .exitStatus = 5,
            .text = "write the working files in the current directory",
            .ending = Ending::LoadedNotVerified,
            .setting = Setting::FileSizeLimit,
            .limit = 40 * 33 },
        { .name = "hex_file_appended_to_during_load",
            .source = Source::Disk,
            .fault = "records appended to the HEX file during the load",
            .detection = "nothing: the file was read once, when it was checked",
            .targetArgs = { "--baud", "19200" },
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified,
            .moment = Moment::Loading,
            .strike = Strike::AppendToHex },
        { .name = "hex_file_truncated_during_load",
            .source = Source::Disk,
            .fault = "the HEX file cut short during the load",
            .detection = "nothing: the file was read once, when it was checked",
            .targetArgs = { "--baud", "19200" },
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified,
            .moment = Moment::Loading,
            .strike = Strike::TruncateHex },
        { .name = "hex_file_rewritten_during_load",
            .source = Source::Disk,
            .fault = "the HEX file replaced by other data during the load",
            .detection = "nothing: the file was read once, when it was checked",
            .targetArgs = { "--baud", "19200" },
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified,
            .moment = Moment::Loading,
            .strike = Strike::RewriteHex },
        { .name = "hex_file_deleted_during_load",
            .source = Source::Disk,
            .fault = "the HEX file deleted during the load",
            .detection = "nothing: the file was read once, when it was checked",
            .targetArgs = { "--baud", "19200" },
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified,
            .moment = Moment::Loading,
            .strike = Strike::DeleteHex },
        { .name = "hex_file_damaged",
            .source = Source::Disk,
            .fault = "a bad checksum in the HEX file",
            .detection = "the check before anything is sent",
            .exitStatus = 2,
            .text = "line 2: bad checksum",
            .ending = Ending::NotLoaded,
            .hex = HexContent::Damaged },
        { .name = "hex_file_from_a_toolchain",
            .source = Source::Disk,
            .fault = "a HEX file with a leading extended linear address 0000 and a start address",
            .detection = "the check skips records without data and says so",
            .targetArgs = Paced({}),
            .exitStatus = 0,
            .text = "2 records without data skipped",
            .ending = Ending::Verified,
            .hex = HexContent::Toolchain },
        { .name = "two_loaders_in_one_folder",
            .source = Source::Environment,
            .fault = "two loaders start in one folder in the same second",
            .detection = "each creates working files of its own",
            .targetArgs = Paced({}),
            .exitStatus = 0,
            .text = kAllRight,
            .ending = Ending::Verified,
            .setting = Setting::TwoLoaders,
            .secondTargetArgs = Paced({}) },
        { .name = "two_loaders_in_one_folder_one_read_back_changed",
            .source = Source::Environment,
            .fault = "two loaders in one folder in the same second, one read-back byte changed",
            .detection = "each verifies against its own working files",
            .targetArgs = Paced({ "--corrupt-readback", "37" }),
            .exitStatus = 1,
            .text = "\n2errors\n",
            .ending = Ending::LoadedNotVerified,
            .setting = Setting::TwoLoaders,
            .secondTargetArgs = Paced({}),
            .secondExitStatus = 0,
            .secondEnding = Ending::Verified },
    };
}

// Returns the arguments separated by single spaces, with no leading or trailing space. {"--baud",
// "38400"} becomes "--baud 38400", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string_view>& args)
{
    std::string text;
    // The separator depends on whether text is still empty, so the first argument gets no space in
    // front of it. An empty argument at the front would also leave the next one without a space.
    for (const std::string_view arg : args)
        text += (text.empty() ? "" : " ") + std::string(arg);
    // The result goes inside backticks in Options, so a single cell can show a whole command line.
    return text;
}

// Gives the lowercase word shown in the table's "from" column for each of the four sources.
std::string_view SourceName(Source source)
{
    // The switch has no default branch, so compilers that check switch coverage can warn when a
    // new Source value is added without a name here.
    switch (source) {
    case Source::Target: return "target";
    case Source::Line: return "line";
    case Source::Disk: return "disk";
    case Source::Environment: return "environment";
    }
    // Reached only for a value outside the four named enumerators, and then the "from" cell comes
    // out blank.
    return {};
}

// The text as the table shows it: on one line, in code quotes.
std::string Quoted(std::string_view text)
{
    // Builds a copy without any line breaks, because a raw newline would end the Markdown table
    // row in the middle of a cell.
    std::string shown;
    for (const char ch : text) {
        // Every other character is copied as it is. "\n2errors\n" becomes "2errors", and a text
        // that holds only newlines becomes empty.
        if (ch != '\n')
            shown += ch;
    }
    // Backticks make the expected text show as code. An empty input would give a bare pair of
    // backticks, but Outcome calls this only for non-empty text.
    return "`" + shown + "`";
}

// Composes the "outcome" cell from the ending, the exit status and the expected text. For
// read_back_byte_changed it gives "loaded, not verified: exit 1, `2errors`".
std::string Outcome(const Row& row)
{
    std::string text;
    // Each Ending maps to one phrase, with no default branch. A value outside the three would
    // leave the phrase empty, and the cell would start with the colon.
    switch (row.ending) {
    case Ending::Verified: text = "loaded and verified"; break;
    case Ending::LoadedNotVerified: text = "loaded, not verified"; break;
    case Ending::NotLoaded: text = "not loaded"; break;
    }
    // The exit status always appears, including 0 for rows that verify and 130 for the signal
    // rows.
    text += ": exit " + std::to_string(row.exitStatus);
    // Rows that expect no text, such as standard_output_closed with its empty text, show only the
    // ending and the exit status, e.g. "loaded and verified: exit 0".
    if (!row.text.empty())
        text += ", " + Quoted(row.text);
    // The second loader is named only in a two-loader row and only when its exit status differs
    // from the first. two_loaders_in_one_folder_one_read_back_changed expects 1 and 0, so its cell
    // ends "; the other loader exit 0".
    if (row.setting == Setting::TwoLoaders && row.secondExitStatus != row.exitStatus)
        text += "; the other loader exit " + std::to_string(row.secondExitStatus);
    return text;
}

// Composes the cell for the simulated target's arguments and the loader's arguments. For
// short_echo_ready_byte_within_the_echo_wait it gives "`--baud 38400 --short-echo 7
// --short-echo-bytes 6 --short-echo-ready-ms 50`; loader `--reply-timeout 1`".
std::string Options(const Row& row)
{
    std::string text;
    // A row with no target arguments, such as port_missing or read_only_folder, leaves this part
    // empty rather than showing an empty pair of backticks.
    if (!row.targetArgs.empty())
        text = "`" + Joined(row.targetArgs) + "`";
    // The second target's arguments are shown only when they exist and differ from the first
    // target's. Both two-loader rows give the second loader Paced({}). In
    // two_loaders_in_one_folder that equals the first loader's list, so only one list appears. In
    // the other row, the first list adds --corrupt-readback 37, so both are shown.
    if (!row.secondTargetArgs.empty() && row.secondTargetArgs != row.targetArgs)
        text += " and `" + Joined(row.secondTargetArgs) + "`";
    // The "; " separator is added only when target arguments came before. Loader arguments alone
    // read "loader `...`" with nothing ahead of them.
    if (!row.loaderArgs.empty())
        text += (text.empty() ? "" : "; ") + std::string("loader `") + Joined(row.loaderArgs) + "`";
    // Returns an empty string when a row has neither target nor loader arguments, which leaves the
    // table cell blank.
    return text;
}

} // namespace

// Every caller gets the same vector, so references and pointers into it stay valid for the rest of
// the program.
const std::vector<Row>& Rows()
{
    // A function-local static, so the table is built on the first call only, and C++ makes that
    // first initialisation happen once even when several threads call at the same moment.
    static const std::vector<Row> rows = MakeRows();
    // Callers get a const reference and cannot change the rows that MarkdownTable and other
    // callers read.
    return rows;
}

// A fixed list of option names, kept once in a function-local static like the rows.
const std::vector<std::string_view>& OptionsWithoutFault()
{
    // The names are written without leading dashes, unlike the "--" arguments in the rows'
    // targetArgs and loaderArgs.
    static const std::vector<std::string_view> options { "port", "seed", "sync-interval", "adapter-sysfs", "report",
        "image", "help", "boards", "board-change", "faulty-board" };
    // The same vector is returned on every call, built on the first one.
    return options;
}

// Returns the whole table as one string: a header with five columns, the Markdown separator row,
// then one line per row in the order of Rows(). Each line ends in "|\n".
std::string MarkdownTable()
{
    // The column order here must match the order of the cells in the loop below: fault, source,
    // options, outcome, detection.
    std::string table = "| fault | from | simulated target; loader options | outcome | detected by |\n"
                        "|---|---|---|---|---|\n";
    // The row's name is not shown in the table. Only the fault, source, options, outcome and
    // detection texts appear.
    for (const Row& row : Rows()) {
        // The fault and detection texts go in as written, with only the expected text passed
        // through Quoted. Those two fields must stay on one line and contain no '|' character, or
        // the row would no longer have five cells.
        table += "| " + std::string(row.fault) + " | " + std::string(SourceName(row.source)) + " | " + Options(row)
            + " | " + Outcome(row) + " | " + std::string(row.detection) + " |\n";
    }
    // The string ends with the newline of the last row, or with the separator row's newline when
    // there are no rows at all.
    return table;
}

} // namespace matrix
