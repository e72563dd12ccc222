// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The bases of the program tests: skipped, with the reason, where this
// machine cannot make the world they need.
#ifndef TESTS_FIXTURES_H
#define TESTS_FIXTURES_H

#include <gtest/gtest.h>

#include "harness.h"

// The emulator the build runs its programs under, such as qemu-user's for
// another architecture; "" where they run natively.
constexpr const char *emulator = EMULATOR;

// The base of every test that runs a program: it is skipped where this
// machine gives no right to make a private /dev.
class InWorld : public testing::Test {
protected:
    void SetUp() override;
};

// The base of the tests that a program run natively alone can pass: they
// are skipped under an emulator, for the reason given.
class Native : public InWorld {
protected:
    explicit Native(const char *why) : why_emulation_fails(why)
    {
    }
    void SetUp() override;

private:
    const char *why_emulation_fails;
};

inline void send_event(const Server &server, const Gpm_Event &event)
{
    EXPECT_TRUE(send_event(server.client, event));
}

#endif
