// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Programs that no one here wrote, each a client of the library, under
// gpm-standin --tty in tmux, as a person or a script would test one: the
// replayed clicks land where the session says, as the program shows them,
// keys sent to the pane reach the program, and with --wait the program's
// own status is gpm-standin's.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

// The programs are this machine's. A stand-in built for another machine
// and run under its emulator reads their requests in its own byte order:
// where that is not theirs, as no stand-in and programs of one machine
// would be, it cannot serve them.
class RealPrograms : public InWorld {
protected:
    void SetUp() override
    {
        InWorld::SetUp();
        if (*emulator != '\0' && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
            GTEST_SKIP() << "under " << emulator << ", the programs served are this machine's, "
                         << "whose byte order is not the stand-in's";
    }
};

// A tmux server of the test's own for each program, on a socket in its
// private folder, with no settings: it ends once its one pane's command
// has ended. A new one for each, as one that is still ending would take
// the next program's pane with it.
int server_number = 0;

std::vector<std::string> tmux(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {TMUX, "-f", "/dev/null", "-S",
                                     private_folder() + "/tmux socket " +
                                         std::to_string(server_number)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::string run_tmux(const std::vector<std::string> &arguments)
{
    Launch launch;
    launch.argv = tmux(arguments);
    launch.input = LaunchInput::null;
    launch.errors = LaunchErrors::to_output;
    launch.term = "";
    Child child = start_child(launch);
    std::string output = read_rest(child, 20000);
    (void)wait_exit(child, 20000);
    return output;
}

std::string status_file()
{
    return private_folder() + "/status";
}

// Starts the command in a pane of 80 by 25, in folder; its status goes to
// the status file once it has ended, and a command that never ends is
// stopped after a minute.
void start_pane(const std::string &folder, const std::vector<std::string> &command)
{
    (void)std::remove(status_file().c_str());
    ++server_number;
    std::vector<std::string> arguments = {
        "new-session", "-d",          "-x",      "80",
        "-y",          "25",          "-c",      folder,
        "--",          "/bin/sh",     "-c",      "status=$1; shift; \"$@\"; echo $? > \"$status\"",
        "sh",          status_file(), "timeout", "--foreground",
        "60"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    run_tmux(arguments);
}

std::string screen()
{
    return run_tmux({"capture-pane", "-p"});
}

// Waits until the pane shows the text, and returns what it shows then.
std::string shown_once_there(const std::string &text)
{
    std::string shown;
    for (int tries = 0; tries < 200; ++tries) {
        shown = screen();
        if (shown.find(text) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shown;
}

// The status of the pane's command once it has ended, or "" if it does not.
std::string ended_status()
{
    std::string status;
    for (int tries = 0; tries < 200 && status.empty(); ++tries) {
        status = file_text(status_file());
        if (status.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    status.erase(status.find_last_not_of('\n') + 1);
    return status;
}

struct Program {
    const char *name;
    std::vector<std::string> command;
    std::string session;
    std::string after_clicks; // shown once the clicks have landed
    std::string keys;         // then sent
    std::string after_keys;   // shown once the keys have landed
    std::string quit;         // the key that ends it
    std::string status;
};

// A click of the left button at x and y, counted from 1 as the server does.
std::string click(int x, int y, const char *after = "0.3")
{
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return std::string(after) + " down+single left " + at + " 0 0 0\n0.05 up+single left " + at +
           " 0 0 0\n";
}

const std::vector<std::string> client_reading_keys = {GPM_CLIENT, "open", "14", "0",    "0",
                                                      "0xffff",   "read", "2",  "keys", "keys"};
const std::string double_click = click(4, 6, "1") + "0.05 down+double left 4 6 0 0 1\n"
                                                    "0.05 up+double left 4 6 0 0 1\n";

// Each runs in the folder that make_files fills.
const Program programs[] = {
    // ncurses reports a press and its release as one click.
    {"ncurses",
     {PYTHON3, CURSES_CLICKS},
     click(10, 5),
     "button 1 clicked at column 9, line 4",
     "x",
     "key x",
     "q",
     "0"},
    // The terminal is the command's: a line typed reaches it, and Ctrl-C
    // ends its job, not the stand-in.
    {"a line", client_reading_keys, click(3, 2), "type 24, buttons 4, x 3, y 2", "hello\n",
     "gpm_client: keys hello", "bye\n", "0"},
    {"Ctrl-C", client_reading_keys, click(3, 2), "type 24, buttons 4, x 3, y 2", "", "", "C-c",
     "130"},
    // Released elsewhere than pressed, the button selects from the one
    // place to the other; the ruler shows where the cursor is, and d
    // deletes what is selected.
    {"vim",
     {VIM, "-u", "NONE", "-i", "NONE", "-n", "-N", "-c", "set mouse=a ruler", "text"},
     "0.3 down+single left 10 6 0 0 0\n0.1 up+single left 14 6 0 0 0\n",
     "6,14",
     "d",
     "line six ore words",
     ":q!\n",
     "0"},
    // A double click on a directory enters it: the panel's title says so.
    // Its folders of its own are the test's, not those of another user's
    // run, which mc would not share.
    {"mc",
     {"/bin/sh", "-c", "HOME=$PWD/home TMPDIR=$PWD exec \"$0\" -u \"$PWD/files\"", MC},
     double_click,
     "files/beta ",
     "",
     "",
     "F10",
     "0"},
};

void make_files(const std::string &folder)
{
    for (const char *directory : {"home", "files", "files/alpha", "files/beta", "files/gamma"})
        ASSERT_EQ(mkdir((folder + "/" + directory).c_str(), 0755), 0);
    session_file("line one\nline two\nline three\nline four\nline five\n"
                 "line six has more words\nline seven\n",
                 "text");
}

// Sends the keys, by tmux's names (x, C-c, F10): a line ending in a
// newline takes the Enter key.
void send_keys(const std::string &keys)
{
    if (keys.empty())
        return;
    const bool enter = keys.back() == '\n';
    std::vector<std::string> arguments = {"send-keys", "--", keys.substr(0, keys.size() - enter)};
    if (enter)
        arguments.emplace_back("Enter");
    run_tmux(arguments);
}

TEST_F(RealPrograms, ShowTheClicksAndTakeTheKeys)
{
    for (const char *tool : {TMUX, PYTHON3, VIM, MC})
        if (*tool == '\0')
            GTEST_SKIP()
                << "tmux, python3, vim or mc is not installed (script/setup installs them)";
    const std::string folder = private_folder();
    ASSERT_NO_FATAL_FAILURE(make_files(folder));
    for (const Program &program : programs) {
        std::vector<std::string> command = {GPM_STANDIN, "--tty", "--wait",
                                            session_file(program.session)};
        command.insert(command.end(), program.command.begin(), program.command.end());
        start_pane(folder, command);
        const std::string clicked = shown_once_there(program.after_clicks);
        EXPECT_NE(clicked.find(program.after_clicks), std::string::npos) << program.name << "\n"
                                                                         << clicked;
        send_keys(program.keys);
        const std::string typed = shown_once_there(program.after_keys);
        EXPECT_NE(typed.find(program.after_keys), std::string::npos) << program.name << "\n"
                                                                     << typed;
        send_keys(program.quit);
        EXPECT_EQ(ended_status(), program.status) << program.name << "\n" << screen();
        // Where the program did not end, nothing of it is left.
        run_tmux({"kill-server"});
    }
}

} // namespace
