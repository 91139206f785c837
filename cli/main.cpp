// dk4xx-load: loads an Intel HEX file into a Tolvane DK4xx target over a serial line.
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/LoadOptions.h"
#include "cli/LoadSession.h"
#include "cli/PortListing.h"
#include "cli/SamePortTwice.h"
#include "cli/SimulateCount.h"
#include "cli/WaitSeconds.h"

#include "ProgramVersion.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv)
{
    PrepareConsole();
    // The arguments as UTF-8, so that a file name in any language reaches the loader whole.
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    // CLI11 parses C-style argv pointers into these strings, so arguments must not change or be
    // destroyed before parse is done.
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments)
        argumentPointers.push_back(argument.data());
    LoadOptions options;
    bool listPorts = false;
    std::string simulate;
    // The check passes when CheckWaitSeconds returns an empty string, and a non-empty one becomes
    // the parse error's message.
    const CLI::Validator waitSeconds([](std::string& text) { return CheckWaitSeconds(text); }, "S");
    CLI::App app { "Loads an Intel HEX file into a Tolvane DK4xx target over a serial line.", "dk4xx-load" };
    // The same options on every platform: a file path that begins with '/' is a path, on Windows
    // too, not a Windows-style option.
    app.allow_windows_style_options(false);
    app.add_option("FILE.hex", options.hexPath,
        "Intel HEX file: data records of 16 bytes and an end-of-file record; start addresses and a leading "
        "extended linear address 0000 are skipped (required unless --list-ports)");
    app.add_option("-p,--port", options.ports,
           "COMn, or on Linux a device path or a name from /dev/serial/by-id (default COM1); several --port load all "
           "those targets at once")
        ->option_text("PORT")
        ->allow_extra_args(false);
    app.add_flag("--list-ports", listPorts,
        "list the serial ports present (on Linux with their by-id names) and exit (without FILE.hex, --port or "
        "--simulate)");
    app.add_flag("--verify", options.verify, "after the load, read the image back and verify it");
    // expected(0, 1) lets the option stand bare; simulate then stays empty, which ResolveSimulate
    // takes as one target.
    CLI::Option* simulated
        = app.add_option("--simulate", simulate, "use N built-in simulated targets (default 1) instead of the ports")
              ->option_text("[N]")
              ->expected(0, 1);
    app.add_option("--connect-timeout", options.connectTimeoutS,
           "stop waiting for the target's sync after S seconds (default: wait until interrupted)")
        ->option_text("S")
        ->check(waitSeconds);
    app.add_option("--reply-timeout", options.replyTimeoutS,
           "once connected, give up when the target stays silent for S seconds while the loader waits on it, "
           "and when it has not answered the erase within S seconds (default: wait until interrupted, and the "
           "erase for the protocol's limit)")
        ->option_text("S")
        ->check(waitSeconds);
    app.add_option("--trace", options.tracePath,
           "write every byte sent and received, with time and direction, as hex text (FILE.1, FILE.2, ... "
           "with several targets)")
        ->option_text("FILE");
    app.add_option("--log", options.logPath,
           "append a line of JSON per board to FILE: time, port, HEX file and its SHA-256, outcome, seconds of "
           "each step (the window's board log has the same lines)")
        ->option_text("FILE");
    CLI::Option* repeat = app.add_flag("--repeat", options.repeat,
        "board after board: after each board, wait for the next one's power-up on the same port, until Ctrl-C "
        "(every port of a gang on its own); exit status 0 only if every board passed");
    app.add_option("--count", options.count, "with --repeat, stop after N boards on each port")
        ->option_text("N")
        ->check(CLI::Range(1, 1000000))
        ->needs(repeat);
    app.add_flag("-q,--quiet", options.quiet, "no progress display");
    app.set_version_flag("--version", "dk4xx-load " + std::string(kProgramVersion), "print the version and exit");
    // For the benchmark's simulated USB adapters: where the ports' adapter settings are found.
    app.add_option("--sysfs-root", options.sysfsRoot)->group("");
    app.footer("Exit status: 0 loaded (and verified with --verify), 1 verify found differences, 2 usage error or HEX\n"
               "file refused (or changed during --repeat), 3 port cannot be opened or set up, 4 target failed or\n"
               "timed out, 5 working files or the log cannot be written, 130 interrupted. With several targets or\n"
               "--repeat: the highest status of every board, and a summary line per port.");
    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
        // Resolved after parse and before the file check, because the value may be the HEX file's
        // name rather than a count.
        if (simulated->count() > 0) {
            if (const std::string problem = ResolveSimulate(simulate, options); !problem.empty())
                throw CLI::ValidationError(problem);
        }
        // Required by hand rather than by CLI11, because the file may come from --simulate's value
        // and --list-ports needs none.
        if (!listPorts && options.hexPath.empty())
            throw CLI::RequiredError("FILE.hex");
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, the version or the error and returns 0 for --help and
        // --version, so those end with kExitLoaded and every real error ends with kExitUsage.
        const int status = app.exit(error);
        return status == 0 ? kExitLoaded : kExitUsage;
    }
    if (listPorts) {
        // A file or a port with it would suggest a load that never comes.
        if (!options.hexPath.empty() || !options.ports.empty() || options.simulated > 0) {
            std::fputs("dk4xx-load: --list-ports lists the serial ports and loads nothing: give it without FILE.hex, "
                       "--port and --simulate\n",
                stderr);
            return kExitUsage;
        }
        // The listing's own return value becomes the exit status.
        return ListPorts();
    }
    // Refused before any port is touched.
    if (const std::string problem = SamePortTwice(options.ports); !problem.empty()) {
        std::fprintf(stderr, "dk4xx-load: %s\n", problem.c_str());
        return kExitUsage;
    }
    // Installed only after every check has passed, just before the load begins.
    InstallInterruptHandler();
    // The session's return value is the program's exit status: the highest status of any board
    // when several ports or --repeat are used.
    return RunLoadSession(options);
}
