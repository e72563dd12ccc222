// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// How gpm-standin replays a session to a program, in the world it makes
// for it, and how the replay ends.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

using Replay = InWorld;

const std::string pressed = std::string(presslog_legend) + ": p=4, l=4, m=0, r=0, clicks=0\n";
const std::string moved = ": x= 1, y= 1, dx= 0, dy= 0\n";
const std::string press = "0 down left 1 1 0 0 0\n";
const std::string later = "3600 down left 1 1 0 0 0\n";
const std::string move = "0 move - 1 1 0 0 0\n";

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
                  ": p=0, l=4, m=0, r=0, clicks=0\n" +
                  connected("presslog") + counted(5, 3, 2, "stopped " PRESSLOG) + "status 0");
    // A session from standard input is read before the private /dev hides
    // it. Where the stand-in may not make mounts, as root without the right
    // to (in a container) or as an ordinary user, it makes them in a user
    // namespace; under qemu-user, whose threads keep a process out of one,
    // it says what it tried.
    const std::string tracked = ": x= 1, y= 2, dx= 1, dy= 0\n"
                                ": x= 3, y= 5, dx= 0, dy= 3\n" +
                                connected("tracklog", tracklog_masks) +
                                counted(5, 2, 3, "stopped " TRACKLOG) + "status 0";
    std::vector<std::string> without_the_right = {GPM_STANDIN, path, TRACKLOG};
    if (geteuid() == 0)
        without_the_right.insert(without_the_right.begin(),
                                 {"setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin"});
    const std::string refused = note("cannot enter a mount namespace (Operation not permitted), "
                                     "nor a user namespace with one (Invalid argument)") +
                                "status 1";
    EXPECT_EQ(details(run({"/bin/sh", "-c", "exec \"$0\" /dev/stdin \"$1\" < \"$2\"", GPM_STANDIN,
                           TRACKLOG, path})),
              tracked);
    EXPECT_EQ(details(run(without_the_right)), *emulator == '\0' ? tracked : refused);
}

// A full-screen program finds what it finds on a console: /dev/tty is its
// terminal, console 1, which takes whatever is written to it, and the
// devices and links a shell uses are there.
TEST_F(Replay, GivesTheCommandTheDevicesAProgramExpects)
{
    const std::string command =
        "tty; test -c /dev/tty && echo /dev/tty is a device; "
        "head -c 1000000 /dev/zero > /dev/tty; head -c4 /dev/urandom | wc -c; "
        "head -c2 /dev/zero | od -An -tx1; cat <(echo hi); "
        "ls /dev | tr '\\n' ' '; echo; exec \"$0\"";
    EXPECT_EQ(details(run_standin({session_file(move), "bash", "-c", command, TRACKLOG})),
              "/dev/tty1\n/dev/tty is a device\n4\n 00 00\nhi\n"
              "fd full gpmctl null ptmx pts random stderr stdin stdout tty tty0 tty1 urandom "
              "zero \n" +
                  moved + connected("tracklog", tracklog_masks) + counted(1, 1, 0, "stopped bash") +
                  "status 0");
}

struct EndingRow {
    std::string session;
    std::vector<std::string> command;
    std::string output;
    int signal = 0;         // sent to gpm-standin once the program has shown an event
    std::string stall = ""; // --stall, where the row waits for it
};

const std::string no_program = "/no such folder/no program";
const std::string sleeping = "sleep infinity & exec \"$0\"";
const std::string two_and_keys = "0 down left 1 1 0 0 0\n0.1 up left 1 1 0 0 0\n";

// However the command or the stand-in ends, nothing that the command
// started is left running: it would hold the output open, and the reader
// would never see its end.
const EndingRow ending_rows[] = {
    // At once, with the command's own status, not after waiting for a client.
    {press,
     {no_program},
     note(no_program + ": cannot run: No such file or directory") +
         note(no_program + " ended before it connected, with status 127") + "status 127"},
    {press,
     {"/bin/sh", "-c", "exit 3"},
     note("/bin/sh ended before it connected, with status 3") + "status 3"},
    {press, {"/bin/true"}, note("/bin/true ended before it connected, with status 0") + "status 1"},
    // A signal of its own is its own status, SIGTERM's too.
    {press,
     {"/bin/sh", "-c", "kill -TERM $$"},
     note("/bin/sh ended before it connected, with status 143") + "status 143"},
    {move + "3600 move - 1 1 0 0 0\n", after_first_line("kill -TERM $$"),
     moved + connected("tracklog", tracklog_masks) +
         counted(2, 1, 0, "/bin/sh ended by itself, with status 143") + "status 143"},
    {press,
     {"/bin/sh", "-c", sleeping, PRESSLOG},
     pressed + connected("presslog") + counted(1, 1, 0, "stopped /bin/sh") + "status 0"},
    // Killed once the stall time, shorter than two seconds, has passed.
    {press,
     {"/bin/sh", "-c", "trap '' TERM; " + sleeping, PRESSLOG},
     pressed + connected("presslog") +
         counted(1, 1, 0, "/bin/sh did not stop on SIGTERM and was killed") + "status 1",
     0,
     "0.5"},
    {press + later,
     {"/bin/sh", "-c", sleeping, PRESSLOG},
     pressed + connected("presslog") + counted(2, 1, 0, "stopped /bin/sh") +
         note("interrupted by SIGTERM") + "status 143",
     SIGTERM},
    {press + later,
     {"/bin/sh", "-c", sleeping, PRESSLOG},
     pressed + connected("presslog") + counted(2, 1, 0, "stopped /bin/sh") +
         note("interrupted by SIGINT") + "status 130",
     SIGINT},
    // Interrupted while it waits for a client, it says only that.
    {press,
     {"/bin/sh", "-c", "echo '[1] delta: 1s: not connected'; exec sleep infinity"},
     ": not connected\n" + note("interrupted by SIGINT before /bin/sh connected") + "status 130",
     SIGINT},
    // A program that dies while events wait for it ends the replay once
    // its command ends, with the command's status: the connection it
    // left is no failure.
    {move + "0.5 move - 1 1 0 0 0\n", after_first_line("kill -KILL \"$pid\"; sleep 0.7"),
     moved + connected("tracklog", tracklog_masks) +
         counted(2, 1, 0, "/bin/sh ended by itself, with status 0") + "status 1"},
    // A program that connects and ends at once connected all the same,
    // whatever else the turn brought; its name may be gone before it is
    // asked.
    {"0.5 down left 1 1 0 0 0\n",
     {GPM_CLIENT, "open", "14", "0", "0", "0xffff"},
     "..." + counted(1, 0, 0, GPM_CLIENT " ended by itself, with status 0") + "status 1"},
    // A program on a terminal that is no console asks for the one in front.
    {press,
     {"/bin/sh", "-c", "exec \"$0\" open 14 0 0 0xffff read 1 < /dev/ptmx 2> /dev/null",
      GPM_CLIENT},
     "gpm_client: type 4, buttons 4, x 1, y 1, modifiers 0\n" +
         connected("gpm_client",
                   "events 0x000e, default 0x0000, modifiers 0x0000 to 0xffff, console 0") +
         counted(1, 1, 0, "/bin/sh ended by itself, with status 0") + "status 0"},
    // A command that outlives its program, once every event is sent,
    // is waited for, and its status is the replay's.
    {move,
     {"/bin/sh", "-c", "\"$0\" open 1 0 0 0xffff read 1; sleep 0.5; echo outlived; exit 4",
      GPM_CLIENT},
     "gpm_client: type 1, buttons 0, x 1, y 1, modifiers 0\noutlived\n" +
         connected("gpm_client",
                   "events 0x0001, default 0x0000, modifiers 0x0000 to 0xffff, console 1") +
         counted(1, 1, 0, "/bin/sh ended by itself, with status 4") + "status 4",
     0,
     "0.3"},
    // A program stopped after its first event takes no more.
    {move + "0.2 move - 1 1 0 0 0\n" + repeated(move, 30000),
     after_first_line("kill -STOP \"$pid\"; exec cat"),
     "...; stopped /bin/sh\n" + note("tracklog read no event for 0.5 seconds") + "status 1", 0,
     "0.5"},
    // One that waits for a key, reading its terminal, has read them all.
    {two_and_keys,
     {GPM_CLIENT, "open", "14", "0", "0", "0xffff", "read", "2", "keys"},
     "gpm_client: type 4, buttons 4, x 1, y 1, modifiers 0\n"
     "gpm_client: type 8, buttons 4, x 1, y 1, modifiers 0\n" +
         connected("gpm_client",
                   "events 0x000e, default 0x0000, modifiers 0x0000 to 0xffff, console 1") +
         counted(2, 2, 0, "stopped " GPM_CLIENT) + "status 0",
     0,
     "10"},
    // So has one whose second thread reads them, and waits for more,
    // while its first waits to join it.
    {press + move + "0 up left 1 1 0 0 0\n",
     {GPM_THREADED},
     "gpm_threaded: type 4, buttons 4, x 1, y 1, modifiers 0\n"
     "gpm_threaded: type 1, buttons 0, x 1, y 1, modifiers 0\n"
     "gpm_threaded: type 8, buttons 4, x 1, y 1, modifiers 0\n" +
         connected("gpm_threaded",
                   "events 0x000f, default 0x0000, modifiers 0x0000 to 0xffff, console 1") +
         counted(3, 3, 0, "stopped " GPM_THREADED) + "status 0",
     0,
     "10"},
};

TEST_F(Replay, EndsWithANoteOnHowAndLeavesNothingRunning)
{
    for (const EndingRow &row : ending_rows) {
        std::vector<std::string> argv = {GPM_STANDIN, session_file(row.session)};
        if (!row.stall.empty())
            argv.insert(argv.begin() + 1, {"--stall", row.stall});
        argv.insert(argv.end(), row.command.begin(), row.command.end());
        const std::string output = details(run(argv, row.signal));
        EXPECT_EQ(ending_of(output, row.output), row.output) << row.command.back();
    }
}

// The output of gpm-standin as a slow reader takes it.
struct SlowReader {
    int first_read_ms; // the reader starts after so long
    int read_every_ms; // and reads a page at a time, so far apart
    bool terminal;     // a terminal paused (Ctrl-S) until the first read
    int events;        // a press each
};

// Some thousands of events fill a connection: then the events wait to be
// sent, while the program is held back by its reader.
const SlowReader slow_readers[] = {
    {0, 400, false, 150},
    {900, 0, false, 150},
    {900, 0, true, 150},
    {900, 0, false, 20000},
};

// Reads the output of standin, as the row says; a paused terminal is
// resumed, and then this end of it closed, so that its master sees the
// end once gpm-standin has ended.
std::string read_slowly(Child &standin, int output, int paused, const SlowReader &row)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(row.first_read_ms));
    if (paused >= 0) {
        tcflow(paused, TCOON);
        close(paused);
    }
    std::string taken;
    char bytes[4096];
    pollfd ready{output, POLLIN, 0};
    for (ssize_t n; poll(&ready, 1, 20000) > 0 && (n = read(output, bytes, sizeof bytes)) > 0;) {
        taken.append(bytes, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(row.read_every_ms));
    }
    return taken + "status " + std::to_string(wait_exit(standin, 20000));
}

// gpm-standin's output on a terminal paused (Ctrl-S) until the reader
// starts. Returns false when it cannot be made.
bool pause_terminal(Launch *launch, TestTerminal *terminal)
{
    if (!open_terminal(terminal, TerminalModes::raw))
        return false;
    launch_on(launch, *terminal);
    return tcflow(terminal->terminal, TCOOFF) == 0;
}

// The lines a slow reader takes, a page at a time or after a long pause,
// as a pager or a terminal paused with Ctrl-S takes them, are all there:
// blocked writing them, the program makes the progress its reader allows,
// however much longer than the stall time each pause is.
TEST_F(Replay, EveryLineReachesASlowReader)
{
    for (const SlowReader &row : slow_readers) {
        const std::string all =
            std::string(presslog_legend) +
            repeated(": p=4, l=4, m=0, r=0, clicks=0\n", row.events) + connected("presslog") +
            counted(row.events, row.events, 0, "stopped " PRESSLOG) + "status 0";
        const std::string session = session_file(repeated(press, row.events));
        Launch launch;
        launch.argv = {GPM_STANDIN, "--stall", "0.3", session, PRESSLOG};
        launch.input = LaunchInput::null;
        launch.errors = LaunchErrors::to_output;
        TestTerminal terminal;
        ASSERT_TRUE(!row.terminal || pause_terminal(&launch, &terminal));
        Child standin = start_child(launch);
        // A page, some seventy lines, fills a pipe.
        ASSERT_TRUE(row.terminal || fcntl(standin.launched.output, F_SETPIPE_SZ, 4096) == 4096);
        const int output = row.terminal ? terminal.master : standin.launched.output;
        EXPECT_EQ(details(read_slowly(standin, output, terminal.terminal, row)), all)
            << row.first_read_ms << (row.terminal ? " terminal " : " ") << row.events;
        if (terminal.master >= 0)
            close(terminal.master);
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
        EXPECT_EQ(run({GPM_STANDIN, path, PRESSLOG}, 0, LaunchInput::closed),
                  note("cannot open " + device + ": No such file or directory") + "status 1");
    }
}

} // namespace
