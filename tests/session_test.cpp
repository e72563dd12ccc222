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

std::string problem_with(const char *line)
{
    SessionEvent event{};
    char problem[256] = "";
    if (parse_session_line(line, &event, problem, sizeof problem) != SessionLine::malformed)
        return "accepted";
    return problem;
}

TEST(SessionLine, NamesAndNumbersMeanTheSame)
{
    SessionEvent named{};
    SessionEvent numbered{};
    char problem[256];
    ASSERT_EQ(parse_session_line("0.25 down+double left+right -3 40 5 -6 1  # a comment\n", &named,
                                 problem, sizeof problem),
              SessionLine::event);
    ASSERT_EQ(parse_session_line("0.25\t0x24 5 -3 40 5 -6 1", &numbered, problem, sizeof problem),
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
    char problem[256];
    for (const char *line : {"", "\n", "   \t\n", "# delay type buttons", "  # indented"})
        EXPECT_EQ(parse_session_line(line, &event, problem, sizeof problem), SessionLine::blank)
            << line;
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
}

// Runs gpm-standin; returns what it wrote (standard error after standard
// output, unless told where else to put it) and its exit status.
std::string run_standin(const std::string &arguments, const std::string &errors = "&1")
{
    const std::string command = std::string(GPM_STANDIN) + " " + arguments + " 2>" + errors;
    // The command is made of the test's own paths alone.
    FILE *output = popen(command.c_str(), "r"); // NOLINT(cert-env33-c)
    std::string text;
    char buffer[512];
    while (output != nullptr && std::fgets(buffer, sizeof buffer, output) != nullptr)
        text += buffer;
    const int status = output != nullptr ? pclose(output) : -1;
    return text + "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string session_file(const std::string &text)
{
    char path[] = "/tmp/session-XXXXXX";
    const int fd = mkstemp(path);
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
    return path;
}

TEST(Replay, RefusesABadSessionWithItsLineNumberBeforeRunningAnything)
{
    const std::string path = session_file("0 move - 1 1 0 0 0\n\n0 down lft 1 1 0 0 0\n");
    EXPECT_EQ(run_standin(path + " /bin/echo ran"),
              "gpm-standin: " + path +
                  ":3: buttons 'lft' is not '-' or left, middle, right, "
                  "fourth joined by '+', or a number to 255\nstatus 2");
    unlink(path.c_str());
}

TEST(Replay, TheShippedSessionIsSound)
{
    EXPECT_EQ(run_standin(std::string("--check ") + SAMPLE_SESSION), "status 0");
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

TEST(Replay, SendsEachProgramTheEventsItAskedFor)
{
    const std::string notes = session_file("");
    const std::string path = session_file("0 move - 1 2 1 0 0\n"
                                          "0 down+single left 1 2 0 0 0\n"
                                          "0 drag+single left 3 2 2 0 0\n"
                                          "0 up+single left 3 2 0 0 0\n"
                                          "0 move - 3 5 0 3 0\n");
    EXPECT_EQ(details(run_standin(path + " " + PRESSLOG, notes)),
              std::string(presslog_legend) + ": p=4, l=4, m=0, r=0, clicks=0\n"
                                             ": p=0, l=4, m=0, r=0, clicks=0\n"
                                             ": p=0, l=4, m=0, r=0, clicks=0\n"
                                             "status 0");
    EXPECT_EQ(read_file(notes),
              "gpm-standin: " PRESSLOG " connected: events 0x000e, default 0xfeff, modifiers "
              "0x0000 to 0xffff, console 1\n"
              "gpm-standin: events of the types asked for: 3; stopped " PRESSLOG "\n");
    EXPECT_EQ(details(run_standin(path + " " + TRACKLOG, notes)), ": x= 1, y= 2, dx= 1, dy= 0\n"
                                                                  ": x= 3, y= 5, dx= 0, dy= 3\n"
                                                                  "status 0");
    EXPECT_EQ(read_file(notes),
              "gpm-standin: " TRACKLOG " connected: events 0x0001, default 0xfeff, modifiers "
              "0x0000 to 0xffff, console 1\n"
              "gpm-standin: events of the types asked for: 2; stopped " TRACKLOG "\n");
    unlink(path.c_str());
    unlink(notes.c_str());
}

} // namespace
