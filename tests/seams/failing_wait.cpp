// Linked with --wrap=select into a test build only: every wait fails at once
// with an error other than EINTR, which no real server can bring about.
#include <cerrno>

#include <sys/select.h>

extern "C" int __wrap_select(int /*count*/, fd_set * /*read*/, fd_set * /*write*/,
                             fd_set * /*except*/, timeval * /*timeout*/)
{
    errno = ENOMEM;
    return -1;
}
