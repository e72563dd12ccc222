// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The private folder: what harness.h offers of it.
#include <cstdlib>
#include <filesystem>

#include <err.h>
#include <unistd.h>

#include "harness.h"

namespace {

std::string folder;
pid_t owner = -1;

// What a failed test leaves in the folder would stay on the machine. The
// programs go first, so that none writes there again, and none holds the
// test runner's output open; a forked child that exits must not take its
// parent's folder.
void remove_at_exit()
{
    if (getpid() != owner)
        return;
    launcher_kill_unreaped();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

std::string private_folder()
{
    if (!folder.empty())
        return folder;
    const char *base = std::getenv("TMPDIR");
    std::string name =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mouselog-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        // Nothing may be written to a path made up without it.
        err(1, "cannot make a private folder");
    }
    folder = name;
    owner = getpid();
    if (std::atexit(remove_at_exit) != 0)
        warnx("cannot arrange to remove %s at exit", folder.c_str());
    return folder;
}
