#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

// The form's tone, 1000 Hz for a second (Beep). Beep holds its caller for the whole tone, so the
// tones play on a thread of their own, one after another, and the window goes on at once: the box
// that follows a tone opens while it sounds.
class TonePlayer {
public:
    TonePlayer() = default;
    // Lets a sounding tone end, drops the ones still waiting.
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    void Play();

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_stopping = false;
    std::thread m_worker; // started with the first tone
};
