// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Recorded sessions: how a line is read, how a bad one is refused, and how
// gpm-standin replays one to a program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "session.h"

namespace {

using Replay = InWorld;

std::string problem_with(const std::string &line)
{
    SessionEvent event{};
    std::string problem;
    if (parse_session_line(line, &event, &problem) != SessionLine::malformed)
        return "accepted";
    return problem;
}

TEST(SessionLine, NamesAndNumbersMeanTheSame)
{
    SessionEvent named{};
    SessionEvent numbered{};
    std::string problem;
    ASSERT_EQ(parse_session_line("0.25 down+double left+right -3 40 5 -6 1  # a comment\n", &named,
                                 &problem),
              SessionLine::event);
    ASSERT_EQ(parse_session_line("0.25\t0x24 5 -3 40 5 -6 1", &numbered, &problem),
              SessionLine::event);
    for (const SessionEvent &event : {named, numbered}) {
        EXPECT_DOUBLE_EQ(event.delay_seconds, 0.25);
        EXPECT_EQ(event.event.type, GPM_DOWN | GPM_DOUBLE);
        EXPECT_EQ(event.event.buttons, GPM_B_LEFT | GPM_B_RIGHT);
        EXPECT_EQ(event.event.x, -3);
        EXPECT_EQ(event.event.y, 40);
        EXPECT_EQ(event.event.dx, 5);
        EXPECT_EQ(event.event.dy, -6);
        EXPECT_EQ(event.event.clicks, 1);
    }
}

TEST(SessionLine, BlankLinesAndCommentsAreNoEvents)
{
    SessionEvent event{};
    std::string problem;
    for (const char *line : {"", "\n", "   \t\n", "# delay type buttons", "  # indented"})
        EXPECT_EQ(parse_session_line(line, &event, &problem), SessionLine::blank) << line;
}

TEST(SessionLine, ABadLineSaysWhatIsWrong)
{
    EXPECT_EQ(problem_with("0.1 move - 1 2 3 4"),
              "7 fields where 8 belong: delay type buttons x y dx dy clicks");
    EXPECT_EQ(problem_with("0.1 move - 1 2 3 4 0 9"),
              "9 fields where 8 belong: delay type buttons x y dx dy clicks");
    EXPECT_EQ(problem_with("soon move - 1 2 3 4 0"),
              "delay 'soon' is not a number of seconds up to 3600");
    EXPECT_EQ(problem_with("-1 move - 1 2 3 4 0"),
              "delay '-1' is not a number of seconds up to 3600");
    EXPECT_EQ(problem_with("nan move - 1 2 3 4 0"),
              "delay 'nan' is not a number of seconds up to 3600");
    EXPECT_EQ(problem_with("0 mvoe - 1 2 3 4 0"),
              "type 'mvoe' is not move, drag, down or up (with +single, +double, +triple, "
              "+mflag) or a number");
    EXPECT_EQ(problem_with("0 down+ - 1 2 3 4 0").substr(0, 14), "type 'down+' i");
    EXPECT_EQ(problem_with("0 0 - 1 2 3 4 0").substr(0, 10), "type '0' i");
    EXPECT_EQ(problem_with("0 down left+thumb 1 2 3 4 0"),
              "buttons 'left+thumb' is not '-' or left, middle, right, fourth joined by '+', or a "
              "number to 255");
    EXPECT_EQ(problem_with("0 down 256 1 2 3 4 0").substr(0, 15), "buttons '256' i");
    EXPECT_EQ(problem_with("0 move - 32768 2 3 4 0"),
              "x '32768' is not a whole number from -32768 to 32767");
    EXPECT_EQ(problem_with("0 move - 1 2 3 4x 0"),
              "dy '4x' is not a whole number from -32768 to 32767");
    EXPECT_EQ(problem_with("0 move - 1 2 3 4 2147483648"),
              "clicks '2147483648' is not a whole number");
    // However long, a field is read whole.
    const std::string long_x = std::string(64, '0') + "1x";
    EXPECT_EQ(problem_with("0 move - " + long_x + " 2 3 4 0"),
              "x '" + long_x + "' is not a whole number from -32768 to 32767");
}

// Runs the command; returns what it wrote, standard error merged with
// standard output, and its exit status.
std::string run(const std::vector<std::string> &argv)
{
    Launch launch;
    launch.argv = argv;
    launch.input = Input::null;
    launch.errors = Errors::to_output;
    Child standin = start_child(launch);
    const std::string output = read_rest(standin, 20000);
    return output + "status " + std::to_string(wait_exit(standin, 20000));
}

std::string run_standin(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), GPM_STANDIN);
    return run(arguments);
}

// A file in the test's private folder, under a name with a blank in it.
std::string session_file(const std::string &text)
{
    std::string path = private_folder() + "/a session";
    FILE *file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        EXPECT_EQ(std::fclose(file), 0);
    }
    return path;
}

// Each is refused with what is wrong, and the command never runs.
TEST_F(Replay, RefusesWhatIsNoSessionBeforeRunningAnything)
{
    const std::string long_comment = "# " + std::string(600, 'a') + " 0 down lft 1 1 0 0 0\n";
    const struct {
        std::string text;
        std::string problem;
    } files[] = {
        {"0 move - 1 1 0 0 0\n\n0 down lft 1 1 0 0 0\n",
         ":3: buttons 'lft' is not '-' or left, middle, right, fourth joined by '+', or a "
         "number to 255"},
        {long_comment + "0 move - 1 1 0 0 0\n0 mvoe - 1 1 0 0 0\n",
         ":3: type 'mvoe' is not move, drag, down or up (with +single, +double, +triple, "
         "+mflag) or a number"},
        {"", ": no event in it"},
        {"# nothing but a comment\n\n", ": no event in it"},
        {std::string(4, '\0'), ":1: a NUL byte, which no text line holds"},
        {std::string("0 move - 1 1 0 0 0\0 junk\n", 25),
         ":1: a NUL byte, which no text line holds"},
    };
    for (const auto &file : files) {
        const std::string path = session_file(file.text);
        EXPECT_EQ(run_standin({path, "/bin/echo", "ran"}),
                  "gpm-standin: " + path + file.problem + "\nstatus 2");
    }
    const std::string missing = private_folder() + "/no session";
    const std::string not_files[][2] = {
        {private_folder(), ": Is a directory"},
        {missing, ": No such file or directory"},
        {"/dev/zero", ": larger than 16 MiB, more than any recording"},
    };
    for (const auto &[path, problem] : not_files) {
        std::string expected = "gpm-standin: " + path;
        expected += problem + "\nstatus 2";
        EXPECT_EQ(run_standin({"--check", path}), expected);
    }
}

TEST_F(Replay, TheShippedSessionIsSound)
{
    EXPECT_EQ(run_standin({"--check", SAMPLE_SESSION}), "status 0");
}

// Strips the stamps, which change from run to run.
std::string details(const std::string &output)
{
    std::string kept;
    std::size_t from = 0;
    for (std::size_t end; (end = output.find('\n', from)) != std::string::npos; from = end + 1) {
        Stamp stamp;
        const std::string line = output.substr(from, end - from);
        kept += (parse_stamp(line, &stamp) ? stamp.detail : line) + "\n";
    }
    return kept + output.substr(from);
}

// The program's lines come as one block; the stand-in's notes follow.
TEST_F(Replay, SendsEachProgramTheEventsItAskedFor)
{
    // Were the long comment cut short, its tail would be a press.
    const std::string path = session_file("# " + std::string(509, 'a') +
                                          "0 down left 1 2 3 4 7\n"
                                          "0 move - 1 2 1 0 0\n"
                                          "0 down+single left 1 2 0 0 0\n"
                                          "0 drag+single left 3 2 2 0 0\n"
                                          "0 up+single left 3 2 0 0 0\n"
                                          "0 move - 3 5 0 3 0\n");
    EXPECT_EQ(details(run_standin({path, PRESSLOG})),
              std::string(presslog_legend) +
                  ": p=4, l=4, m=0, r=0, clicks=0\n"
                  ": p=0, l=4, m=0, r=0, clicks=0\n"
                  ": p=0, l=4, m=0, r=0, clicks=0\n"
                  "gpm-standin: " PRESSLOG " connected: events 0x000e, default 0xfeff, "
                  "modifiers 0x0000 to 0xffff, console 1\n"
                  "gpm-standin: events of the types asked for: 3; stopped " PRESSLOG "\n"
                  "status 0");
    // A session from standard input is read before the private /dev hides it.
    EXPECT_EQ(details(run({"/bin/sh", "-c", "exec \"$0\" /dev/stdin \"$1\" < \"$2\"", GPM_STANDIN,
                           TRACKLOG, path})),
              ": x= 1, y= 2, dx= 1, dy= 0\n"
              ": x= 3, y= 5, dx= 0, dy= 3\n"
              "gpm-standin: " TRACKLOG " connected: events 0x0001, default 0xfeff, modifiers "
              "0x0000 to 0xffff, console 1\n"
              "gpm-standin: events of the types asked for: 2; stopped " TRACKLOG "\n"
              "status 0");
}

// At once, with the command's own status, not after waiting for a client.
TEST_F(Replay, ReportsACommandThatNeverConnects)
{
    const std::string path = session_file("0 move - 1 1 0 0 0\n");
    const std::string missing = private_folder() + "/no program";
    EXPECT_EQ(run_standin({path, missing}),
              missing + ": cannot run: No such file or directory\ngpm-standin: " + missing +
                  " ended before it connected, with status 127\nstatus 127");
    EXPECT_EQ(run_standin({path, "/bin/sh", "-c", "exit 3"}),
              "gpm-standin: /bin/sh ended before it connected, with status 3\nstatus 3");
    EXPECT_EQ(run_standin({path, "/bin/true"}),
              "gpm-standin: /bin/true ended before it connected, with status 0\nstatus 1");
}

TEST_F(Replay, KillsACommandThatIgnoresSigterm)
{
    const std::string path = session_file("0 up left 1 1 0 0 0\n");
    EXPECT_EQ(details(run_standin({path, "/bin/sh", "-c", "trap '' TERM; exec \"$0\"", PRESSLOG})),
              std::string(presslog_legend) +
                  ": p=0, l=4, m=0, r=0, clicks=0\n"
                  "gpm-standin: /bin/sh connected: events 0x000e, default 0xfeff, modifiers "
                  "0x0000 to 0xffff, console 1\n"
                  "gpm-standin: events of the types asked for: 1; /bin/sh did not stop on "
                  "SIGTERM and was killed\n"
                  "status 1");
}

} // namespace
