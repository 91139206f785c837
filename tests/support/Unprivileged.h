#pragma once
// Runs a piece of a test in a child process that file permissions stop: as the user nobody when
// the tests run as root (root reads and deletes whatever it likes), as it is otherwise. The piece
// returns a small number that the test checks; assertions inside it would not reach the test.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

inline constexpr uid_t kNobodyId = 65534;

// The id that the piece runs as; folders it must use have to let this id in.
inline uid_t UnprivilegedId()
{
    return ::geteuid() == 0 ? kNobodyId : ::geteuid();
}

// The piece's result (0 to 254), or -1 when the child could not be started, could not drop root
// or did not end by itself.
template <typename Piece> int RunUnprivileged(Piece piece)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0))
            ::_exit(255);
        ::_exit(piece() & 0xFF);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}
