// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// console_flood BYTES: writes that many x on standard output, a terminal,
// as fast as it takes them, to measure how fast a terminal's reader takes
// a program that floods it. Status 1 when a write fails.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    long left = std::strtol(argv[1], nullptr, 10);
    // A page at a time, as a program's buffered output comes.
    char page[4096];
    std::memset(page, 'x', sizeof page);
    while (left > 0) {
        const ssize_t n =
            write(STDOUT_FILENO, page, static_cast<std::size_t>(std::min<long>(left, sizeof page)));
        if (n < 0 && errno != EINTR)
            return 1;
        left -= n > 0 ? n : 0;
    }
    return 0;
}
