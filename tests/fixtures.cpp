// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The bases of the program tests: what fixtures.h offers.
#include "fixtures.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Run whole, one process runs every test, and an earlier one has left it in
// a private /dev: go back to the machine's, where that is allowed (as root),
// keeping the working folder, which entering a namespace resets.
void return_to_the_machines_dev()
{
    static const int machine = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    const int folder = open(".", O_PATH | O_CLOEXEC);
    if (machine >= 0 && setns(machine, CLONE_NEWNS) == 0 && folder >= 0 && fchdir(folder) != 0)
        ADD_FAILURE() << "cannot go back to the working folder";
    if (folder >= 0)
        close(folder);
}

} // namespace

// Tried in a child, so that the test itself starts from the machine's
// /dev; it says why it could not, whatever the reason: the rights to
// namespaces, or the machine's own /dev.
void InWorld::SetUp()
{
    return_to_the_machines_dev();
    int told[2] = {-1, -1};
    ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
    const pid_t probe = fork();
    if (probe == 0) {
        std::string why;
        const bool made = standin_make_private_dev(&why);
        [[maybe_unused]] const ssize_t said = write(told[1], why.data(), why.size());
        _exit(made ? 0 : 1);
    }
    close(told[1]);
    char why[512] = {};
    const ssize_t n = probe > 0 ? read(told[0], why, sizeof why - 1) : -1;
    close(told[0]);
    int status = 1;
    if (probe < 0 || waitpid(probe, &status, 0) != probe || status != 0)
        GTEST_SKIP() << "no private /dev can be made here: "
                     << (n > 0 ? why : "its probe could not be run");
}

void Native::SetUp()
{
    InWorld::SetUp();
    if (*emulator != '\0')
        GTEST_SKIP() << "under " << emulator << ", " << why_emulation_fails;
}
