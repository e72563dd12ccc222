// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The launcher starts a program as a shell of the program's environment
// would, whatever the caller has done to its own: the signals the caller
// ignores are the program's defaults again, and the program is found on
// the PATH the program gets.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

// A program that is only in the private folder.
std::string make_program(const char *name)
{
    std::string path = private_folder() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        EXPECT_GE(std::fputs("#!/bin/sh\necho found on the PATH it was given\n", file), 0);
        EXPECT_EQ(std::fclose(file), 0);
    }
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
}

std::string output_and_status(const std::vector<std::string> &argv,
                              const std::vector<std::string> &environment)
{
    Launch launch;
    launch.argv = argv;
    launch.input = LaunchInput::null;
    launch.errors = LaunchErrors::to_output;
    launch.environment = environment;
    std::string why;
    Child child{launcher_start(launch, &why), ""};
    const std::string output = read_rest(child);
    return why + (why.empty() ? "" : "\n") + output + "status " + std::to_string(wait_exit(child));
}

TEST(Launcher, StartsTheProgramAsAShellOfItsEnvironmentWould)
{
    const std::string folder = private_folder();
    make_program("only-here");
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> environment;
        std::string output;
    } rows[] = {
        // A pipe's reader that goes away ends the program, as it ends any.
        {{"/bin/sh", "-c", "kill -PIPE $$; echo survived"}, {}, "status 141"},
        {{"only-here"}, {"PATH=/nowhere:" + folder}, "found on the PATH it was given\nstatus 0"},
        // Where it is not, it is not found, whatever the caller's PATH.
        {{"only-here"},
         {"PATH=/nowhere"},
         "only-here: cannot run: No such file or directory\nstatus 127"},
    };
    // As a benchmark does, that a program which dies must not take it along.
    const auto caller_had = std::signal(SIGPIPE, SIG_IGN);
    for (const auto &row : rows)
        EXPECT_EQ(output_and_status(row.argv, row.environment), row.output) << row.argv[0];
    (void)std::signal(SIGPIPE, caller_had);
}

} // namespace
