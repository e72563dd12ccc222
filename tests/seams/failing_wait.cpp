// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Linked with --wrap=select into a test build only: every wait fails at once
// with an error other than EINTR, which no real server can bring about.
#include <cerrno>

#include <sys/select.h>

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's name
extern "C" int __wrap_select(int /*count*/, fd_set * /*read*/, fd_set * /*write*/,
                             fd_set * /*except*/, timeval * /*timeout*/)
{
    errno = ENOMEM;
    return -1;
}
