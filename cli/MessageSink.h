#pragma once
#include <string_view>

// Where the run of one port says what happens, one whole line at a time: the console of a single
// load, or that port's share of a gang's console (GangConsole). The run never prints itself.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // News of the load: standard output.
    virtual void Say(std::string_view text) = 0;
    // What failed, or what the user may want to change: standard error.
    virtual void Complain(std::string_view text) = 0;
    // The target connected, or the load completed.
    virtual void Beep() = 0;
    // How the run ends, as its summary says it: told just before the line that says it. A gang's
    // status line for the port shows it from then on, instead of the step it was last seen at.
    virtual void Concluded(std::string_view summary) { (void)summary; }
};
