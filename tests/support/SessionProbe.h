#pragma once
// The loader state inside a session, for tests that must reach past the session's own interface
// (to break a file under it, or to read a field no front end needs).

#include "engine/Session.h"

class SessionProbe {
public:
    static LoaderState& State(Session& session) { return session.m_state; }
};
