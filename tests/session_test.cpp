// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Recorded sessions: how a line is read, how a bad one is refused, and how
// gpm-standin replays one to a program.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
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
    // Numbers are decimal, leading zeros and all, or hexadecimal after 0x.
    for (const char *line : {"0.25 down+double left+right -3 40 5 -6 1  # a comment\n",
                             "0.25\t0x24 5 -3 40 5 -6 1\r\n", "0.250 036 005 -3 +40 5 -06 01"}) {
        SessionEvent event{};
        std::string problem;
        ASSERT_EQ(parse_session_line(line, &event, &problem), SessionLine::event) << problem;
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
    for (const char *line :
         {"", "\n", "\r\n", "   \t\n", "# delay type buttons", "  # indented\r\n", "# \v\f\r"})
        EXPECT_EQ(parse_session_line(line, &event, &problem), SessionLine::blank) << line;
}

TEST(SessionLine, ABadLineSaysWhatIsWrong)
{
    const std::string type_wanted = "is not move, drag, down or up (with +single, +double, "
                                    "+triple, +mflag) or a number from 1 to 2047";
    const std::string no_bare_type = "has none of move, drag, down and up: no program would get it";
    const struct {
        std::string line;
        std::string problem;
    } rows[] = {
        {"0.1", "1 field where 8 belong: delay type buttons x y dx dy clicks"},
        {"0.1 move - 1 2 3 4", "7 fields where 8 belong: delay type buttons x y dx dy clicks"},
        {"0.1 move - 1 2 3 4 0 9", "9 fields where 8 belong: delay type buttons x y dx dy clicks"},
        {"soon move - 1 2 3 4 0", "delay 'soon' is not a number of seconds up to 3600"},
        {"-1 move - 1 2 3 4 0", "delay '-1' is not a number of seconds up to 3600"},
        {"nan move - 1 2 3 4 0", "delay 'nan' is not a number of seconds up to 3600"},
        {"3600.5 move - 1 2 3 4 0", "delay '3600.5' is not a number of seconds up to 3600"},
        // A delay is a plain decimal number.
        {"0x10 move - 1 2 3 4 0", "delay '0x10' is not a number of seconds up to 3600"},
        {"1e1 move - 1 2 3 4 0", "delay '1e1' is not a number of seconds up to 3600"},
        {"0x1p-2 move - 1 2 3 4 0", "delay '0x1p-2' is not a number of seconds up to 3600"},
        {"1.2.3 move - 1 2 3 4 0", "delay '1.2.3' is not a number of seconds up to 3600"},
        {". move - 1 2 3 4 0", "delay '.' is not a number of seconds up to 3600"},
        {"0 mvoe - 1 2 3 4 0", "type 'mvoe' " + type_wanted},
        {"0 down+ - 1 2 3 4 0", "type 'down+' " + type_wanted},
        {"0 0 - 1 2 3 4 0", "type '0' " + type_wanted},
        // Gpm_Etype holds no more.
        {"0 2048 - 1 2 3 4 0", "type '2048' " + type_wanted},
        {"0 4096 - 1 2 3 4 0", "type '4096' " + type_wanted},
        {"0 0xffff - 1 2 3 4 0", "type '0xffff' " + type_wanted},
        {"0 0x - 1 2 3 4 0", "type '0x' " + type_wanted},
        {"0 single left 1 2 3 4 0", "type 'single' " + no_bare_type},
        {"0 mflag - 1 2 3 4 0", "type 'mflag' " + no_bare_type},
        {"0 16 left 1 2 3 4 0", "type '16' " + no_bare_type},
        {"0 down left+thumb 1 2 3 4 0", "buttons 'left+thumb' is not '-' or left, middle, right, "
                                        "fourth joined by '+', or a number to 255"},
        {"0 down 256 1 2 3 4 0", "buttons '256' is not '-' or left, middle, right, fourth "
                                 "joined by '+', or a number to 255"},
        {"0 down -1 1 2 3 4 0", "buttons '-1' is not '-' or left, middle, right, fourth "
                                "joined by '+', or a number to 255"},
        {"0 move - 32768 2 3 4 0", "x '32768' is not a whole number from -32768 to 32767"},
        {"0 move - 1 -32769 3 4 0", "y '-32769' is not a whole number from -32768 to 32767"},
        {"0 move - 1 2 3 4x 0", "dy '4x' is not a whole number from -32768 to 32767"},
        {"0 move - 1 2 3 - 0", "dy '-' is not a whole number from -32768 to 32767"},
        {"0 move - 1 2 3 4 2147483648", "clicks '2147483648' is not a whole number"},
        {"0 move - 1 2 3 4 -2147483649", "clicks '-2147483649' is not a whole number"},
        // Only blanks and tabs separate fields; a line may end in CR LF.
        {"0\vmove - 1 2 3 4 0", "a vertical tab, where only blanks and tabs separate fields"},
        {"0 move - 1 2 3 4 0\f\n", "a form feed, where only blanks and tabs separate fields"},
        {"0 move\r- 1 2 3 4 0\r\n",
         "a carriage return before the end of the line, where only blanks and tabs separate "
         "fields"},
        // What reaches the terminal is escaped, and short.
        {"0 mo\x1b[31mve\\ - 1 2 3 4 0", "type 'mo\\x1b[31mve\\\\' " + type_wanted},
        {"0 m\xc3\xb6ve - 1 2 3 4 0", "type 'm\\xc3\\xb6ve' " + type_wanted},
        {std::string("0 m\0ve - 1 2 3 4 0", 18), "type 'm\\x00ve' " + type_wanted},
        // However long, a field is read whole; the message shows its start.
        {"0 move - " + std::string(64, '0') + "1x 2 3 4 0",
         "x '" + std::string(40, '0') + "...' is not a whole number from -32768 to 32767"},
        {"0 move - 1 2 3 4 " + std::string(1 << 20, '7'),
         "clicks '" + std::string(40, '7') + "...' is not a whole number"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(problem_with(row.line), row.problem) << row.line;
}

std::string repeated(const std::string &text, int times)
{
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(times));
    for (int time = 0; time < times; ++time)
        all += text;
    return all;
}

// Runs the command; returns what it wrote, standard error merged with
// standard output, and its exit status. A signal is sent to it once it has
// written a line of an event.
std::string run(const std::vector<std::string> &argv, int signal = 0, Input input = Input::null)
{
    Launch launch;
    launch.argv = argv;
    launch.input = input;
    launch.errors = Errors::to_output;
    Child standin = start_child(launch);
    std::string output;
    for (Stamp stamp; signal != 0;) {
        const std::string line = read_line(standin, 20000);
        output += line + "\n";
        if (parse_stamp(line, &stamp) || line == "<end>" || line == "<timeout>")
            break;
    }
    signal_child(standin, signal);
    output += read_rest(standin, 20000);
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
         "+mflag) or a number from 1 to 2047"},
        // A byte-order mark is skipped at the start of a file only.
        {"0 move - 1 1 0 0 0\n\xef\xbb\xbf"
         "0 move - 1 1 0 0 0\n",
         ":2: delay '\\xef\\xbb\\xbf0' is not a number of seconds up to 3600"},
        // However many fields a line has, only eight are kept while it is read.
        {repeated("a ", 8 << 20),
         ":1: 8388608 fields where 8 belong: delay type buttons x y dx dy clicks"},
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
    const std::string usage =
        "gpm-standin: usage: gpm-standin [--stall SECONDS] SESSION COMMAND [ARG...]\n"
        "gpm-standin: usage: gpm-standin --check SESSION\nstatus 2";
    const std::string stall_wanted = "gpm-standin: --stall takes a number of seconds from "
                                     "0.001 to 3600, not ";
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } command_lines[] = {
        {{"--stall", "0", SAMPLE_SESSION, "/bin/echo"}, stall_wanted + "'0'\n" + usage},
        {{"--stall", "0.0009", SAMPLE_SESSION, "/bin/echo"}, stall_wanted + "'0.0009'\n" + usage},
        {{"--stall", "-1", SAMPLE_SESSION, "/bin/echo"}, stall_wanted + "'-1'\n" + usage},
        {{"--stall", "3600.5", SAMPLE_SESSION, "/bin/echo"}, stall_wanted + "'3600.5'\n" + usage},
        {{"--stall", "1s", SAMPLE_SESSION, "/bin/echo"}, stall_wanted + "'1s'\n" + usage},
        {{"--stall", "1", SAMPLE_SESSION}, usage},
        {{"--stall"}, usage},
        {{SAMPLE_SESSION}, usage},
        {{"--check"}, usage},
        {{"--verbose", SAMPLE_SESSION, "/bin/echo"}, usage},
    };
    for (const auto &row : command_lines)
        EXPECT_EQ(run_standin(row.arguments), row.output) << row.arguments[0];
    // Not even a file of 16 MiB, the most there may be, takes much more.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 100 * 1024) << "KiB at the most";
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
    // Were the long comment cut short, its tail would be a press. A UTF-8
    // byte-order mark at the start is none of the first line.
    const std::string path = session_file("\xef\xbb\xbf# " + std::string(509, 'a') +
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
    // A session from standard input is read before the private /dev hides
    // it. Where the stand-in may not make mounts, as root without the right
    // to (in a container) or as an ordinary user, it makes them in a user
    // namespace; under qemu-user, whose threads keep a process out of one,
    // it says what it tried.
    const std::string tracked =
        ": x= 1, y= 2, dx= 1, dy= 0\n"
        ": x= 3, y= 5, dx= 0, dy= 3\n"
        "gpm-standin: " TRACKLOG " connected: events 0x0001, default "
        "0xfeff, modifiers 0x0000 to 0xffff, console 1\n"
        "gpm-standin: events of the types asked for: 2; stopped " TRACKLOG "\nstatus 0";
    std::vector<std::string> without_the_right = {GPM_STANDIN, path, TRACKLOG};
    if (geteuid() == 0)
        without_the_right.insert(without_the_right.begin(),
                                 {"setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin"});
    const std::string without_the_right_output =
        *emulator == '\0'
            ? tracked
            : "gpm-standin: cannot enter a mount namespace (Operation not permitted), nor a user "
              "namespace with one (Invalid argument)\nstatus 1";
    const struct {
        std::vector<std::string> argv;
        std::string output;
    } runs[] = {
        {{"/bin/sh", "-c", "exec \"$0\" /dev/stdin \"$1\" < \"$2\"", GPM_STANDIN, TRACKLOG, path},
         tracked},
        {without_the_right, without_the_right_output},
    };
    for (const auto &row : runs)
        EXPECT_EQ(details(run(row.argv)), row.output) << row.argv[0];
}

// What the output ends with: all of it, unless the expected text starts
// with "...".
std::string ending_of(const std::string &output, const std::string &expected)
{
    if (expected.rfind("...", 0) != 0 || output.size() < expected.size() - 3)
        return output;
    return "..." + output.substr(output.size() - (expected.size() - 3));
}

// However the command or the stand-in ends, nothing that the command
// started is left running: it would hold the output open, and the reader
// would never see its end.
// A command that runs tracklog, passes its first line on, and then does
// what it is told, to the program ($pid) or to itself ($$): the point where
// it does so is known, however fast each runs. What its shell says of a
// program that a signal ended is left out.
std::vector<std::string> after_first_line(const std::string &then)
{
    return {
        "/bin/sh", "-c",
        "exec 2>/dev/null; sh -c 'echo $$; exec \"$0\"' \"$0\" | { read -r pid; IFS= read -r line; "
        "printf '%s\\n' \"$line\"; " +
            then + "; }",
        TRACKLOG};
}

TEST_F(Replay, EndsWithANoteOnHowAndLeavesNothingRunning)
{
    const std::string missing = private_folder() + "/no program";
    const std::string pressed = std::string(presslog_legend) + ": p=4, l=4, m=0, r=0, clicks=0\n";
    const std::string connected = "gpm-standin: /bin/sh connected: events 0x000e, default "
                                  "0xfeff, modifiers 0x0000 to 0xffff, console 1\n";
    const std::string moved = ": x= 1, y= 1, dx= 0, dy= 0\ngpm-standin: /bin/sh connected: "
                              "events 0x0001, default 0xfeff, modifiers 0x0000 to 0xffff, "
                              "console 1\n";
    const std::string press = "0 down left 1 1 0 0 0\n";
    const std::string later = "3600 down left 1 1 0 0 0\n";
    const std::string move = "0 move - 1 1 0 0 0\n";
    const struct {
        std::string session;
        std::vector<std::string> command;
        std::string output;
        int signal = 0;         // sent to gpm-standin once the program has shown an event
        std::string stall = ""; // --stall, where the row waits for it
    } rows[] = {
        // At once, with the command's own status, not after waiting for a client.
        {press,
         {missing},
         "gpm-standin: " + missing + ": cannot run: No such file or directory\ngpm-standin: " +
             missing + " ended before it connected, with status 127\nstatus 127"},
        {press,
         {"/bin/sh", "-c", "exit 3"},
         "gpm-standin: /bin/sh ended before it connected, with status 3\nstatus 3"},
        {press,
         {"/bin/true"},
         "gpm-standin: /bin/true ended before it connected, with status 0\nstatus 1"},
        // A signal of its own is its own status, SIGTERM's too.
        {press,
         {"/bin/sh", "-c", "kill -TERM $$"},
         "gpm-standin: /bin/sh ended before it connected, with status 143\nstatus 143"},
        {move + "3600 move - 1 1 0 0 0\n", after_first_line("kill -TERM $$"),
         moved + "gpm-standin: events of the types asked for: 1; /bin/sh ended by itself, with "
                 "status 143\nstatus 143"},
        {press,
         {"/bin/sh", "-c", "sleep infinity & exec \"$0\"", PRESSLOG},
         pressed + connected +
             "gpm-standin: events of the types asked for: 1; stopped /bin/sh\n"
             "status 0"},
        // Killed once the stall time, shorter than two seconds, has passed.
        {press,
         {"/bin/sh", "-c", "trap '' TERM; sleep infinity & exec \"$0\"", PRESSLOG},
         pressed + connected +
             "gpm-standin: events of the types asked for: 1; /bin/sh did not stop on SIGTERM "
             "and was killed\nstatus 1",
         0,
         "0.5"},
        {press + later,
         {"/bin/sh", "-c", "sleep infinity & exec \"$0\"", PRESSLOG},
         pressed + connected +
             "gpm-standin: events of the types asked for: 1; stopped /bin/sh\n"
             "gpm-standin: interrupted by SIGTERM\nstatus 143",
         SIGTERM},
        {press + later,
         {"/bin/sh", "-c", "sleep infinity & exec \"$0\"", PRESSLOG},
         pressed + connected +
             "gpm-standin: events of the types asked for: 1; stopped /bin/sh\n"
             "gpm-standin: interrupted by SIGINT\nstatus 130",
         SIGINT},
        // Interrupted while it waits for a client, it says only that.
        {press,
         {"/bin/sh", "-c", "echo '[1] delta: 1s: not connected'; exec sleep infinity"},
         ": not connected\ngpm-standin: interrupted by SIGINT before /bin/sh connected\n"
         "status 130",
         SIGINT},
        // A program that dies ends the replay once its command ends, with
        // the command's status: the connection it left is no failure.
        {move + "0.2 move - 1 1 0 0 0\n", after_first_line("kill -KILL \"$pid\"; sleep 0.5"),
         moved + "gpm-standin: events of the types asked for: 1; /bin/sh ended by itself, with "
                 "status 0\nstatus 1"},
        // A program stopped after its first event takes no more.
        {move + "0.2 move - 1 1 0 0 0\n" + repeated(move, 3000),
         after_first_line("kill -STOP \"$pid\"; exec cat"),
         "...; stopped /bin/sh\ngpm-standin: /bin/sh read no event for 0.5 seconds\nstatus 1", 0,
         "0.5"},
    };
    for (const auto &row : rows) {
        std::vector<std::string> argv = {GPM_STANDIN, session_file(row.session)};
        if (!row.stall.empty())
            argv.insert(argv.begin() + 1, {"--stall", row.stall});
        argv.insert(argv.end(), row.command.begin(), row.command.end());
        const std::string output = details(run(argv, row.signal));
        EXPECT_EQ(ending_of(output, row.output), row.output) << row.command.back();
    }
}

// The lines a slow reader takes, a page at a time or after a long pause,
// as a pager or a terminal paused with Ctrl-S takes them, are all there:
// blocked writing them, the program makes the progress its reader allows,
// however much longer than the stall time each pause is.
TEST_F(Replay, EveryLineReachesASlowReader)
{
    const struct {
        int first_read_ms;
        int read_every_ms;
    } rows[] = {
        {0, 400},
        {900, 0},
    };
    constexpr int events = 150;
    const std::string all =
        std::string(presslog_legend) + repeated(": p=4, l=4, m=0, r=0, clicks=0\n", events) +
        "gpm-standin: " PRESSLOG " connected: events 0x000e, default 0xfeff, "
        "modifiers 0x0000 to 0xffff, console 1\n"
        "gpm-standin: events of the types asked for: 150; stopped " PRESSLOG "\nstatus 0";
    for (const auto &row : rows) {
        Launch launch;
        launch.argv = {GPM_STANDIN, "--stall", "0.3",
                       session_file(repeated("0 down left 1 1 0 0 0\n", events)), PRESSLOG};
        launch.input = Input::null;
        launch.errors = Errors::to_output;
        Child standin = start_child(launch);
        // A page, some seventy lines, fills it.
        ASSERT_EQ(fcntl(standin.output, F_SETPIPE_SZ, 4096), 4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(row.first_read_ms));
        std::string output;
        char bytes[4096];
        pollfd ready{standin.output, POLLIN, 0};
        for (ssize_t n;
             poll(&ready, 1, 20000) > 0 && (n = read(ready.fd, bytes, sizeof bytes)) > 0;) {
            output.append(bytes, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(row.read_every_ms));
        }
        output += "status " + std::to_string(wait_exit(standin, 20000));
        EXPECT_EQ(details(output), all) << row.first_read_ms << " " << row.read_every_ms;
    }
}

// Where a device it needs cannot be opened, it says which.
TEST_F(Replay, SaysWhichDeviceItCannotOpen)
{
    const std::string path = session_file("0 move - 1 1 0 0 0\n");
    Server server;
    ASSERT_TRUE(make_server(&server, false));
    for (const std::string device : {"/dev/full", "/dev/null"}) {
        ASSERT_EQ(umount2(device.c_str(), MNT_DETACH), 0) << device;
        ASSERT_EQ(unlink(device.c_str()), 0) << device;
        EXPECT_EQ(run({GPM_STANDIN, path, PRESSLOG}, 0, Input::closed),
                  "gpm-standin: cannot open " + device + ": No such file or directory\nstatus 1");
    }
}

} // namespace
