// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Reading a child's output: what launcher.h offers of it.
#include <poll.h>
#include <unistd.h>

#include "launcher.h"

namespace {

enum class More { read, end, timeout };

// Reads what has come of the output into pending, waiting up to timeout_ms
// for it.
More read_more(Child &child, int timeout_ms)
{
    pollfd ready{child.output, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0)
        return More::timeout;
    char bytes[4096];
    const ssize_t n = read(child.output, bytes, sizeof bytes);
    if (n <= 0)
        return More::end;
    child.pending.append(bytes, static_cast<std::size_t>(n));
    return More::read;
}

} // namespace

std::string read_line(Child &child, int timeout_ms)
{
    for (;;) {
        const std::size_t newline = child.pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = child.pending.substr(0, newline);
            child.pending.erase(0, newline + 1);
            return line;
        }
        const More more = read_more(child, timeout_ms);
        if (more != More::read)
            return more == More::end ? "<end>" : "<timeout>";
    }
}

std::string read_lines(Child &child, int count, int timeout_ms)
{
    std::string lines;
    for (int line = 0; line < count; ++line)
        lines += read_line(child, timeout_ms) + "\n";
    return lines;
}

std::string read_rest(Child &child, int timeout_ms)
{
    More more = More::read;
    while (more == More::read)
        more = read_more(child, timeout_ms);
    std::string rest;
    rest.swap(child.pending);
    return more == More::timeout ? rest + "<timeout>" : rest;
}
