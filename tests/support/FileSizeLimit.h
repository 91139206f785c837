#pragma once
// A disk that fills up, for one test: every file this process writes ends at the given size, and
// a write beyond it fails (EFBIG) as one to a full disk does, instead of raising SIGXFSZ. Files
// that are already larger stay readable. Both settings come back at the end of the scope.

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_savedHandler == SIG_ERR)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Ok() const { return m_ok; }

private:
    rlimit m_saved {};
    void (*m_savedHandler)(int) = SIG_ERR;
    bool m_ok = false;
};
