// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The terminal gpm-standin runs on, with --tty: it is raw while console 1
// is relayed, and as it was afterwards, however gpm-standin ends; console
// 1 has its size, and follows it.
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

using ItsTerminal = InWorld;

// The modes that raw mode changes, as stty -g shows them.
std::string modes_of(int terminal)
{
    termios modes{};
    if (tcgetattr(terminal, &modes) != 0)
        return "none";
    return std::to_string(modes.c_iflag) + ":" + std::to_string(modes.c_oflag) + ":" +
           std::to_string(modes.c_cflag) + ":" + std::to_string(modes.c_lflag) + ":" +
           std::string(reinterpret_cast<const char *>(modes.c_cc), NCCS);
}

// Reads what comes on the master until the text has come, or the child
// ends; returns all of it.
std::string read_until(const TestTerminal &pty, const Child &standin, const std::string &text)
{
    std::string taken;
    char bytes[4096];
    pollfd ready[2] = {{pty.master, POLLIN, 0}, {standin.launched.pidfd, POLLIN, 0}};
    while ((text.empty() || taken.find(text) == std::string::npos) && poll(ready, 2, 20000) > 0) {
        if ((ready[0].revents & POLLIN) != 0) {
            const ssize_t n = read(pty.master, bytes, sizeof bytes);
            taken.append(bytes, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        } else if (ready[1].revents != 0) {
            break;
        }
    }
    return taken;
}

struct TtyRow {
    const char *what;
    std::vector<std::string> options;
    std::string session;
    std::string command; // run by /bin/sh -c
    std::string shown;   // on the terminal, before anything is done to it
    int signal;          // then sent to gpm-standin
    bool resize;         // or the terminal takes 40 rows of 120, and SIGWINCH
    bool stuck;          // or the terminal takes nothing more (Ctrl-S)
    std::string then;    // shown after that
    std::string last;    // what gpm-standin last says, on its standard error
    int status;
};

const std::string far_event = "0 move - 1 1 0 0 0\n3600 move - 1 1 0 0 0\n";
// tracklog is $0, a path that may hold blanks.
const std::string track = "exec \"$0\"";

const TtyRow tty_rows[] = {
    {"an end as it should be",
     {"--wait"},
     "0 screen\n",
     "stty size",
     "30 100",
     0,
     false,
     false,
     "",
     "events: 0, sent 0, dropped 0; /bin/sh ended by itself, with status 0",
     0},
    {"SIGTERM",
     {},
     far_event,
     track,
     "dx= 0",
     SIGTERM,
     false,
     false,
     "",
     "interrupted by SIGTERM",
     128 + SIGTERM},
    // Signals that gpm-standin does not take end it all the same.
    {"SIGQUIT", {}, far_event, track, "dx= 0", SIGQUIT, false, false, "", "", 128 + SIGQUIT},
    {"SIGUSR1", {}, far_event, track, "dx= 0", SIGUSR1, false, false, "", "", 128 + SIGUSR1},
    {"a resize",
     {"--wait"},
     "0 screen\n",
     "trap 'stty size; exit 0' WINCH; stty size; sleep 60 & wait $!",
     "30 100",
     SIGWINCH,
     true,
     false,
     "40 120",
     "events: 0, sent 0, dropped 0; /bin/sh ended by itself, with status 0",
     0},
    // What the command wrote last is not waited for past the grace.
    {"a reader that takes nothing more",
     {"--stall", "0.3", "--connect", "0.3"},
     far_event,
     "head -c 1000000 /dev/zero | tr '\\0' x; " + track,
     "xxx",
     0,
     false,
     true,
     "",
     "no program connected within 0.3 seconds; stopped /bin/sh",
     1},
};

// The last of gpm-standin's notes, or "": an emulator says of a signal
// that ends its program what a kernel does not.
std::string last_note(const std::string &text)
{
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("gpm-standin: ", 0) == 0)
            last = line;
    return last;
}

// Runs the row, its notes into a file: a terminal that takes nothing more
// would hold them. Returns what the terminal showed and gpm-standin's
// status; the terminal's modes are then as before, or that is said.
std::string run_on_pty(const TtyRow &row, const TestTerminal &pty)
{
    const std::string notes = private_folder() + "/notes";
    Launch launch;
    launch.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2> \"$NOTES\"", GPM_STANDIN, "--tty"};
    launch.argv.insert(launch.argv.end(), row.options.begin(), row.options.end());
    launch.argv.insert(launch.argv.end(),
                       {session_file(row.session), "/bin/sh", "-c", row.command, TRACKLOG});
    launch.environment = {"NOTES=" + notes};
    launch_on(&launch, pty);
    const std::string before = modes_of(pty.terminal);
    Child standin = start_child(launch);
    std::string shown = read_until(pty, standin, row.shown);
    if (row.resize) {
        const winsize size{40, 120, 0, 0};
        (void)ioctl(pty.master, TIOCSWINSZ, &size);
    }
    if (row.stuck)
        (void)tcflow(pty.terminal, TCOOFF);
    signal_child(standin, row.signal);
    const std::string then = row.stuck ? "" : read_until(pty, standin, "");
    const int status = wait_exit(standin, 20000);
    const std::string modes = modes_of(pty.terminal) == before ? "" : "modes changed\n";
    return modes + (shown.find(row.shown) == std::string::npos ? "not shown: " + shown : "") +
           (then.find(row.then) == std::string::npos ? "not shown then: " + then : "") +
           last_note(file_text(notes)) + "\nstatus " + std::to_string(status);
}

TEST_F(ItsTerminal, IsAsItWasAfterwardsAndGivesConsoleOneItsSize)
{
    for (const TtyRow &row : tty_rows) {
        // gpm-standin's standard input, output and error, as a new
        // terminal has it: the test reads its master, and sees its modes.
        TestTerminal pty;
        ASSERT_TRUE(open_terminal(&pty, TerminalModes::as_new, 30, 100)) << std::strerror(errno);
        const std::string expected = (row.last.empty() ? "" : "gpm-standin: " + row.last) +
                                     "\nstatus " + std::to_string(row.status);
        EXPECT_EQ(run_on_pty(row, pty), expected) << row.what;
        close_terminal(pty);
    }
}

} // namespace
