#pragma once
#include "engine/Phase.h"

// What a session tells its front end while an action runs. Called on the thread that runs the
// action; a front end that draws on another thread passes the news on itself.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // A new phase began (also when a new round starts loading again).
    virtual void OnPhase(Phase /*phase*/) { }
    // done of total: records while loading, characters while reading back and verifying.
    virtual void OnProgress(float /*done*/, float /*total*/) { }
    // The target echoed the end of the load; called once per load.
    virtual void OnLoadCompleted() { }
};
