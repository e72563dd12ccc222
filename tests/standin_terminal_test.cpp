// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Programs that no one here wrote, tested as their developers would test
// them, by a session alone: it waits until the screen shows what the
// program draws, clicks on a text (or at a cell, where the program shows
// none to click), types keys and takes a snapshot, and with --wait the
// program's own status is gpm-standin's. Nothing sleeps: every wait is
// for a text, within a bound. One row types on gpm-standin's own
// terminal instead, as a person does under --tty.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

// The runs of the test so far: each has a folder of its own, so that a
// repeated run starts afresh.
int runs = 0;

// The programs are this machine's. A stand-in built for another machine
// and run under its emulator reads their requests in its own byte order:
// where that is not theirs, as no stand-in and programs of one machine
// would be, it cannot serve them. Each runs in a folder of the run's own.
class RealPrograms : public InWorld {
protected:
    void SetUp() override
    {
        InWorld::SetUp();
        if (IsSkipped())
            return;
        if (*emulator != '\0' && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
            GTEST_SKIP() << "under " << emulator << ", the programs served are this machine's, "
                         << "whose byte order is not the stand-in's";
        const std::string name = "run " + std::to_string(++runs);
        folder = private_folder() + "/" + name;
        ASSERT_NO_FATAL_FAILURE(make_files(name));
        back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    void TearDown() override
    {
        if (back >= 0) {
            EXPECT_EQ(fchdir(back), 0);
            close(back);
        }
    }
    // Fills the folder of this name in the private folder.
    static void make_files(const std::string &name)
    {
        for (const char *made :
             {"", "/home", "/files", "/files/alpha", "/files/beta", "/files/gamma"}) {
            const std::string path = private_folder() + "/" + name + made;
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        }
        session_file("line one\nline two\nline three\nline four\nline five\n"
                     "line six has more words\nline seven\n",
                     name + "/text");
    }

    std::string folder;

private:
    int back = -1;
};

// Typed on gpm-standin's own terminal once it shows the text before.
struct Typed {
    std::string after;
    std::string keys;
};

struct Program {
    const char *name;
    const char *tool; // what must be installed: "" where it is not
    std::vector<std::string> command;
    std::string session;
    // Each shows in the file of snapshots; one that starts with a newline
    // starts a row.
    std::vector<std::string> shown;
    // How gpm-standin's output ends: its last notes, then "status N"; only
    // the tail after "...", where it starts with that.
    std::string ending;
    std::vector<Typed> typed = {}; // with --tty, on its terminal
    // Why an emulator cannot pass the row, where it cannot.
    const char *not_emulated = nullptr;
};

// The ending of a replay whose command ended by itself.
std::string ended(const std::string &command, int events, int status)
{
    return "..." +
           counted(events, events, 0,
                   command + " ended by itself, with status " + std::to_string(status)) +
           "status " + std::to_string(status);
}

// The snapshot of a screen of 25 rows that shows these at its top, taken
// by the session's line.
std::string snapshot(const std::vector<std::string> &rows, int line)
{
    std::string text = "\n";
    for (const std::string &row : rows)
        text += row + "\n";
    return text + std::string(25 - rows.size(), '\n') + "--- line " + std::to_string(line) + "\n";
}

// The file a program is, its links followed: what /proc/PID/exe names.
std::string file_of(const char *path)
{
    std::error_code failed;
    return std::filesystem::canonical(path, failed).string();
}

// A click of gpm_client's, which shows no text to click: at x 3, y 2.
const std::string at_3_2 = "0 down+single left 3 2 0 0 0\n"
                           "0.05 up+single left 3 2 0 0 0\n"
                           "0 wait \"type 24, buttons 4, x 3, y 2\"\n";
const std::vector<std::string> reading_keys = {GPM_CLIENT, "open", "14", "0",    "0",
                                               "0xffff",   "read", "2",  "keys", "keys"};
const std::string clicked = "gpm_client: type 24, buttons 4, x 3, y 2, modifiers 0";

const Program programs[] = {
    // ncurses reports a press and its release as one click, its column
    // and line counted from 0.
    {"ncurses",
     PYTHON3,
     {PYTHON3, CURSES_CLICKS},
     R"(0 wait "click here"
        0 click "here"
        0 wait "clicked at"
        0 keys x
        0 wait "key x"
        0 screen
        0 keys q
     )",
     {snapshot(
         {"ready", "button 1 clicked at column 15, line 4", "key x", "", "         click here"},
         6)},
     ended(PYTHON3, 2, 0)},
    // The terminal is the command's: a line typed reaches it, and Ctrl-C
    // ends its job, not the stand-in, which says how it ended.
    {"a line",
     GPM_CLIENT,
     reading_keys,
     at_3_2 + "0 keys \"hello\" Enter\n0 wait \"keys hello\"\n0 screen\n0 keys \"bye\" Enter\n",
     {snapshot({"gpm_client: type 20, buttons 4, x 3, y 2, modifiers 0", clicked, "hello",
                "gpm_client: keys hello"},
               6),
      "\nbye\ngpm_client: keys bye\n"},
     ended(GPM_CLIENT, 2, 0)},
    {"Ctrl-C",
     GPM_CLIENT,
     reading_keys,
     at_3_2 + "0 keys C-c\n",
     {"\n" + clicked + "\n^C\n"},
     ended(GPM_CLIENT, 2, 130)},
    // So it is when the keys come from gpm-standin's own terminal, in raw
    // mode: Ctrl-C passes through it to the command's.
    {"--tty",
     GPM_CLIENT,
     reading_keys,
     at_3_2,
     {"\nhello\ngpm_client: keys hello\n^C\n"},
     ended(GPM_CLIENT, 2, 130),
     {{clicked, "hello\r"}, {"gpm_client: keys hello", "\x03"}}},
    // Pressed at one place, dragged, and released at another, the button
    // selects from the one to the other: the ruler shows where the cursor
    // went, and d deletes what is selected.
    {"vim",
     VIM,
     {VIM, "-u", "NONE", "-i", "NONE", "-n", "-N", "-c", "set mouse=a ruler", "text"},
     R"(0 wait "\"text\" 7L"
        0    down+single left 10 6 0 0 0
        0.05 drag+single left 12 6 2 0 0
        0.05 up+single   left 14 6 2 0 0
        0 wait "6,14"
        0 keys "d"
        0 wait "line six ore words"
        0 screen
        0 keys ":q!" Enter
     )",
     {"\nline five\nline six ore words\nline seven\n~\n"},
     ended(VIM, 3, 0)},
    // A text that never shows ends the replay at the wait's bound, and the
    // screen as it stood then is there to see why.
    {"a wait in vain",
     VIM,
     {VIM, "-u", "NONE", "-i", "NONE", "-n", "-N", "-c", "set ruler", "text"},
     R"(0 wait "\"text\" 7L"
        0 wait "line eight" 0.5
     )",
     {"\nline six has more words\nline seven\n~\n", " All\n--- end\n"},
     "...a session:2: the screen did not show \"line eight\" within 0.5 seconds\nstatus 124"},
    // A double click on a directory enters it: the panel's title says so.
    {"mc",
     MC,
     {MC, "-u", "files"},
     R"(0 wait "beta"
        0 click "beta" double
        0 wait "files/beta "
        0 screen
        0 keys F10
     )",
     {"files/beta "},
     ended(MC, 4, 0)},
    // The command is process 3 of a PID namespace of its own, its parent
    // one of gpm-standin's, and /proc is the namespace's: nothing of the
    // machine's shows.
    {"its own /proc",
     PS,
     {"/bin/sh", "-c",
      "ps -o pid:1=,ppid:1=,comm= -p $$; readlink /proc/$$/exe; "
      "ps -e -o pid:1=,ppid:1=,comm=; read -r line"},
     "0 wait \" 3 ps\"\n0 screen\n0 keys Enter\n",
     {snapshot(
         {"3 2 sh", file_of("/bin/sh"), "1 0 gpm-standin", "2 1 gpm-standin", "3 2 sh", "6 3 ps"},
         2)},
     ended("/bin/sh", 0, 0),
     {},
     "the emulator's threads take pids of the namespace"},
    // nnn, which quits at once where its parent is process 1, runs: a
    // click moves its cursor, and so does a key.
    {"nnn",
     NNN,
     {NNN, "files"},
     R"(0 wait "gamma"
        0 click "gamma"
        0 wait "3/3"
        0 keys "k"
        0 wait "2/3"
        0 screen
        0 keys q
     )",
     {"\n alpha/\n beta/\n gamma/\n", "\n2/3 "},
     ended(NNN, 2, 0)},
    // htop counts the command's processes alone, itself among them.
    {"htop",
     HTOP,
     {HTOP},
     "0 wait \"Tasks: 3, \"\n0 wait \"F10Quit\"\n0 screen\n0 keys q\n",
     {"Tasks: 3, ", " " HTOP "\n"},
     ended(HTOP, 0, 0)},
};

// HOME, TMPDIR and the like: what a program keeps of its own goes into the
// run's folder, neither another run's nor the user's.
std::vector<std::string> places_of(const std::string &folder)
{
    std::vector<std::string> settings = {"TMPDIR=" + folder, "HOME=" + folder + "/home"};
    for (const char *place :
         {"CONFIG=/.config", "CACHE=/.cache", "DATA=/.local/share", "STATE=/.local/state"}) {
        const std::string name = place;
        const std::size_t is = name.find('=');
        settings.push_back("XDG_" + name.substr(0, is) + "_HOME=" + folder + "/home" +
                           name.substr(is + 1));
    }
    return settings;
}

// Reads the terminal into shown until it shows the text, or where the
// text is "", until it closes; within 20 seconds. False if it did not.
bool read_until(int terminal, const std::string &text, std::string *shown)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.empty() || shown->find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{terminal, POLLIN, 0};
        char bytes[4096];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
            (n = read(terminal, bytes, sizeof bytes)) <= 0)
            return text.empty();
        shown->append(bytes, static_cast<std::size_t>(n));
    }
    return true;
}

// Types the keys on the terminal, each once it shows the text before
// them, then reads it until it closes: all it showed. The terminal's own
// end is closed first, so that it closes with gpm-standin.
std::string type_on(const TestTerminal &terminal, const std::vector<Typed> &typed)
{
    close(terminal.terminal);
    std::string shown;
    for (const Typed &step : typed)
        if (!read_until(terminal.master, step.after, &shown) ||
            write(terminal.master, step.keys.data(), step.keys.size()) !=
                static_cast<ssize_t>(step.keys.size()))
            break;
    (void)read_until(terminal.master, "", &shown);
    close(terminal.master);
    return shown;
}

// Runs gpm-standin --wait on the program, its snapshots in the file: what
// it says, then "status N", as run() gives them. Where the row types, under
// --tty on a terminal of the test's own: all that terminal showed.
std::string run_program(const Program &program, const std::string &folder, const std::string &file)
{
    Launch launch;
    launch.argv = {GPM_STANDIN, "--wait", "--screen", file, session_file(program.session)};
    launch.argv.insert(launch.argv.end(), program.command.begin(), program.command.end());
    launch.input = LaunchInput::null;
    launch.errors = LaunchErrors::to_output;
    launch.environment = places_of(folder);
    TestTerminal terminal;
    if (!program.typed.empty()) {
        launch.argv.insert(launch.argv.begin() + 1, "--tty");
        launch.input = LaunchInput::console;
        if (!open_terminal(&terminal, TerminalModes::raw))
            return "no terminal could be made";
        launch_on(&launch, terminal);
    }
    Child standin = start_child(launch);
    const std::string output =
        program.typed.empty() ? read_rest(standin, 20000) : type_on(terminal, program.typed);
    return output + "status " + std::to_string(wait_exit(standin, 20000));
}

TEST_F(RealPrograms, ShowTheClicksAndTakeTheKeys)
{
    std::string missing;
    std::string emulated;
    for (const Program &program : programs) {
        if (*program.tool == '\0') {
            missing += std::string(missing.empty() ? "" : ", ") + program.name;
            continue;
        }
        if (*emulator != '\0' && program.not_emulated != nullptr) {
            emulated += std::string("; ") + program.name + ": " + program.not_emulated;
            continue;
        }
        const std::string file = folder + "/screen";
        const std::string output = run_program(program, folder, file);
        EXPECT_EQ(ending_of(output, program.ending), program.ending) << program.name;
        const std::string snapshots = "\n" + file_text(file);
        for (const std::string &text : program.shown)
            EXPECT_NE(snapshots.find(text), std::string::npos)
                << program.name << ": " << text << "\nnot in:" << snapshots;
    }
    if (!missing.empty())
        GTEST_SKIP() << "not installed, for the rows " << missing
                     << " (script/setup installs python3, vim, mc, procps, nnn and htop)";
    if (!emulated.empty())
        GTEST_SKIP() << "under " << emulator << emulated;
}

} // namespace
