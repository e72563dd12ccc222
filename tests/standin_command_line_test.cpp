// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin's command line, and what it refuses before it runs anything.
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

using CommandLine = InWorld;

const std::string long_comment = "# " + std::string(600, 'a') + " 0 down lft 1 1 0 0 0\n";

// Each is refused with what is wrong, and the command never runs.
const struct {
    std::string text;
    std::string problem;
} bad_files[] = {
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
    // However many fields a line has, only nine are kept while it is read.
    {repeated("a ", 8 << 20),
     ":1: 8388608 fields where 8 or 9 belong: delay type buttons x y dx dy clicks [modifiers]"},
    {"0 wait \"File Edit\"\n0.2 keys \"hello\" Entr\n",
     ":2: key 'Entr' is not a quoted string, one printable character or a key name of "
     "gpm-standin-session(5)"},
    {"", ": no event in it"},
    {"# nothing but a comment\n\n", ": no event in it"},
    {std::string(4, '\0'), ":1: a NUL byte, which no text line holds"},
    {std::string("0 move - 1 1 0 0 0\0 junk\n", 25), ":1: a NUL byte, which no text line holds"},
};

TEST_F(CommandLine, RefusesWhatIsNoSessionBeforeRunningAnything)
{
    for (const auto &file : bad_files) {
        const std::string path = session_file(file.text);
        EXPECT_EQ(run_standin({path, "/bin/echo", "ran"}),
                  "gpm-standin: " + path + file.problem + "\nstatus 2");
    }
    const std::string not_files[][2] = {
        {private_folder(), ": Is a directory"},
        {private_folder() + "/no session", ": No such file or directory"},
        {"/dev/zero", ": larger than 16 MiB, more than any recording"},
        // One byte more than the most there may be.
        {session_file(repeated("a ", 8 << 20) + "\n", "too large"),
         ": larger than 16 MiB, more than any recording"},
    };
    for (const auto &[path, problem] : not_files)
        EXPECT_EQ(run_standin({"--check", path}), note(path + problem) + "status 2");
    // Not even a file of 16 MiB, the most there may be, takes much more.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 100 * 1024) << "KiB at the most";
}

const std::string usage =
    "usage: gpm-standin [OPTION...] SESSION COMMAND [ARG...]\n"
    "       gpm-standin -c SESSION\n"
    "Replays SESSION to COMMAND on console 1 of a private /dev: its mouse events\n"
    "as the console mouse server would, its keys as a keyboard.\n"
    "\n"
    "  -t, --tty              relay console 1 to this terminal, to watch and type\n"
    "  -w, --wait             after the last step, wait for COMMAND to end itself\n"
    "  -s, --stall SECONDS    how long a program may leave events unread (5)\n"
    "      --connect SECONDS  how long events wait for a program to connect (10)\n"
    "      --screen FILE      write snapshots of the screen to FILE (-: stdout)\n"
    "      --size COLSxROWS   console 1's size, without --tty (80x25)\n"
    "  -c, --check            only check SESSION\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "See gpm-standin(1), and gpm-standin-session(5) for what a session holds.\n";

// A wrong command line gets one line that says why, the usage and status
// 2; the usage alone for none at all.
std::string refused(const std::string &why)
{
    return (why.empty() ? "" : note(why)) + usage + "status 2";
}

const std::string stall_wanted = "--stall takes a number of seconds from 0.001 to 3600, not ";
const std::string size_wanted = "--size takes COLUMNSxROWS, each from 2 to 1000, not ";
// A command that greets on console 1 and waits to be stopped.
const std::vector<std::string> greeting = {GREETING_SESSION, "/bin/sh", "-c",
                                           "echo hi; exec sleep 60"};

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string> &rest)
{
    options.insert(options.end(), rest.begin(), rest.end());
    return options;
}

const struct {
    std::vector<std::string> arguments;
    std::string output;
} command_lines[] = {
    {{}, refused("")},
    {{"--help"}, usage + "status 0"},
    {{"-h", "--stall", "0"}, usage + "status 0"},
    {{"--version"}, "gpm-standin from mouselog " MOUSELOG_VERSION "\nstatus 0"},
    // Options in any order before SESSION, in their short forms too.
    {{"--check", SAMPLE_SESSION}, "status 0"},
    {{"-s", "2", "-c", SAMPLE_SESSION}, "status 0"},
    {{"-t", "-w", "-s0.5", "--check", "--", SAMPLE_SESSION}, "status 0"},
    {{"--check", STEPS_SESSION}, "status 0"},
    {{"--stall", "0", SAMPLE_SESSION, "/bin/echo"}, refused(stall_wanted + "'0'")},
    {{"--stall", "0.0009", SAMPLE_SESSION, "/bin/echo"}, refused(stall_wanted + "'0.0009'")},
    {{"--stall=-1", SAMPLE_SESSION, "/bin/echo"}, refused(stall_wanted + "'-1'")},
    {{"-s", "3600.5", SAMPLE_SESSION, "/bin/echo"}, refused(stall_wanted + "'3600.5'")},
    {{"--stall", "1s", SAMPLE_SESSION, "/bin/echo"}, refused(stall_wanted + "'1s'")},
    {{"--stall"}, refused("--stall takes a number of seconds")},
    {{"--connect", "0", SAMPLE_SESSION, "/bin/echo"},
     refused("--connect takes a number of seconds from 0.001 to 3600, not '0'")},
    {{"--size", "80x1", SAMPLE_SESSION, "/bin/echo"}, refused(size_wanted + "'80x1'")},
    {{"--size", "1001x25", SAMPLE_SESSION, "/bin/echo"}, refused(size_wanted + "'1001x25'")},
    {{"--size", "80x25x2", SAMPLE_SESSION, "/bin/echo"}, refused(size_wanted + "'80x25x2'")},
    {{"--size", "+80x25", SAMPLE_SESSION, "/bin/echo"}, refused(size_wanted + "'+80x25'")},
    {{"--size", "80 x 25", SAMPLE_SESSION, "/bin/echo"}, refused(size_wanted + "'80 x 25'")},
    {{"--size"}, refused("--size takes COLUMNSxROWS")},
    {{"--screen"}, refused("--screen takes a file")},
    {{"--tty", "--size", "80x25", SAMPLE_SESSION, "/bin/echo"},
     refused("--size: with --tty, console 1 takes the terminal's size")},
    {{"--tty", "--screen", "-", SAMPLE_SESSION, "/bin/echo"},
     refused("--screen -: with --tty, standard output is console 1's")},
    // Before anything runs, and without the usage: the line is right.
    {{"--screen", "/no such folder/screen", SAMPLE_SESSION, "/bin/echo", "ran"},
     note("cannot write /no such folder/screen: No such file or directory") + "status 2"},
    // The snapshots: the rows without their trailing blanks, then a line
    // that says which; at the end, the screen as it then stands.
    {with({"--screen", "-", "--size", "20x3"}, greeting),
     "hi\n\n\n--- line 6\nhi\n\n\n--- end\n" +
         note("events: 0, sent 0, dropped 0; stopped /bin/sh") + "status 0"},
    // A command that has ended left its screen: what only looks at it is
    // done all the same.
    {with({"--wait", "--screen", "-", "--size", "20x3"},
          {GREETING_SESSION, "/bin/sh", "-c", "echo hi"}),
     "hi\n\n\n--- line 6\nhi\n\n\n--- end\n" +
         note("events: 0, sent 0, dropped 0; /bin/sh ended by itself, with status 0") + "status 0"},
    // Long options may be cut short where no other starts so.
    {with({"--scr", "-", "--si", "4x2"}, greeting),
     "hi\n\n--- line 6\nhi\n\n--- end\n" + note("events: 0, sent 0, dropped 0; stopped /bin/sh") +
         "status 0"},
    {{"-w", "-s"}, refused("-s takes a number of seconds")},
    {{"--stall", "1", SAMPLE_SESSION}, refused("no COMMAND given")},
    {{SAMPLE_SESSION}, refused("no COMMAND given")},
    {{"--check"}, refused("no SESSION given")},
    {{"--check", SAMPLE_SESSION, "/bin/echo"},
     refused("--check takes SESSION alone, not '/bin/echo'")},
    {{"--verbose", SAMPLE_SESSION, "/bin/echo"}, refused("unknown option '--verbose'")},
    {{"-x", SAMPLE_SESSION, "/bin/echo"}, refused("unknown option '-x'")},
    {{"-tx", SAMPLE_SESSION, "/bin/echo"}, refused("unknown option '-x'")},
    {{"--tty=yes", SAMPLE_SESSION, "/bin/echo"}, refused("'--tty' takes no value")},
    // Options come before SESSION: the command's own are its own.
    {{SAMPLE_SESSION, "--stall", "1", "/bin/echo"},
     refused("'--stall' is no COMMAND: options come before SESSION")},
    // Its terminal, console 1, is relayed: its lines end as a terminal's do.
    {{"--stall", "1", "--tty", PRESS_SESSION, "/bin/sh", "-c",
      "echo \"$1\"; exec \"$0\" open 14 0 0 0xffff read 1", GPM_CLIENT, "-x"},
     "-x\r\ngpm_client: type 4, buttons 4, x 1, y 1, modifiers 0\r\n" +
         connected("gpm_client",
                   "events 0x000e, default 0x0000, modifiers 0x0000 to 0xffff, console 1") +
         counted(1, 1, 0, "/bin/sh ended by itself, with status 0") + "status 0"},
};

TEST_F(CommandLine, TakesOptionsAsPeopleExpect)
{
    for (const auto &row : command_lines)
        EXPECT_EQ(run_standin(row.arguments), row.output)
            << (row.arguments.empty() ? "" : row.arguments[0]);
}

// --tty relays standard input to the command, so it must be there to read.
std::string with_input(const char *redirection)
{
    const std::string command =
        std::string("exec \"$0\" --tty \"$1\" /bin/echo ran ") + redirection;
    return run({"/bin/sh", "-c", command, GPM_STANDIN, SAMPLE_SESSION});
}

TEST_F(CommandLine, RelaysOnlyAnInputThatCanBeRead)
{
    EXPECT_EQ(with_input("0>/dev/null"),
              note("--tty: standard input is not open for reading") + "status 2");
}

// An emulator that the kernel starts for a program holds its file open in
// the lowest free descriptor: a closed standard input is its file.
class ClosedStandardInput : public Native {
protected:
    ClosedStandardInput() : Native("a closed standard input holds the program's own file")
    {
    }
};

TEST_F(ClosedStandardInput, IsNoInputToRelay)
{
    EXPECT_EQ(with_input("<&-"), note("--tty: standard input is closed") + "status 2");
}

} // namespace
