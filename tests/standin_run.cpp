// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Running gpm-standin for its tests: what standin_run.h offers.
#include "standin_run.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Every note ends with a newline, so notes join into the expected output one line each.
std::string note(const std::string &text)
{
    return "gpm-standin: " + text + "\n";
}

std::string connected(const std::string &program, const std::string &masks)
{
    return note(program + " connected: " + masks);
}

// For example, counted(5, 3, 2, "stopped x") gives "gpm-standin: events: 5, sent 3, dropped 2;
// stopped x\n".
std::string counted(int events, int sent, int dropped, const std::string &ending)
{
    return note("events: " + std::to_string(events) + ", sent " + std::to_string(sent) +
                ", dropped " + std::to_string(dropped) + "; " + ending);
}

std::string run(const std::vector<std::string> &argv, int signal, LaunchInput input)
{
    Launch launch;
    launch.argv = argv;
    launch.input = input;
    launch.errors = LaunchErrors::to_output;
    Child standin = start_child(launch);
    std::string output;
    // With a signal, lines are read one at a time until the first stamped line, the "<end>" line
    // or the "<timeout>" line, and only then is the signal sent; each line read goes into the
    // output with its newline. With no signal this loop is skipped.
    for (Stamp stamp; signal != 0;) {
        const std::string line = read_line(standin, 20000);
        output += line + "\n";
        if (parse_stamp(line, &stamp) || line == "<end>" || line == "<timeout>")
            break;
    }
    signal_child(standin, signal);
    output += read_rest(standin, 20000);
    // The status follows the output directly, which is why every expected text ends in "status N".
    return output + "status " + std::to_string(wait_exit(standin, 20000));
}

std::string run_standin(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), GPM_STANDIN);
    return run(arguments);
}

bool open_terminal(TestTerminal *made, TerminalModes modes, unsigned short rows,
                   unsigned short columns)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
    // unlockpt must succeed before its other end is opened. On failure, whatever was opened stays
    // in made for close_terminal.
    made->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (made->master < 0 || unlockpt(made->master) != 0)
        return false;
    made->path = ptsname(made->master);
    made->terminal = open(made->path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const winsize size{rows, columns, 0, 0};
    // The size is set on the master only when rows is nonzero.
    if (made->terminal < 0 || (rows != 0 && ioctl(made->master, TIOCSWINSZ, &size) != 0))
        return false;
    if (modes == TerminalModes::as_new)
        return true;
    termios raw{};
    if (tcgetattr(made->terminal, &raw) != 0)
        return false;
    // cfmakeraw turns off echo, line editing and output processing, so bytes pass as written.
    cfmakeraw(&raw);
    return tcsetattr(made->terminal, TCSANOW, &raw) == 0;
}

void launch_on(Launch *launch, const TestTerminal &terminal)
{
    launch->console = terminal.path;
    launch->output = LaunchOutput::console;
}

void close_terminal(const TestTerminal &terminal)
{
    for (const int fd : {terminal.master, terminal.terminal})
        if (fd >= 0)
            close(fd);
}

std::string session_file(const std::string &text, const std::string &name)
{
    std::string path = private_folder() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "w");
    // A failed write fails the test, but the path is still returned, so the caller goes on and its
    // own expectation shows what followed.
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        EXPECT_EQ(std::fclose(file), 0);
    }
    return path;
}

std::string repeated(const std::string &text, int times)
{
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(times));
    for (int time = 0; time < times; ++time)
        all += text;
    return all;
}

std::string details(const std::string &output)
{
    std::string kept;
    std::size_t from = 0;
    for (std::size_t end; (end = output.find('\n', from)) != std::string::npos; from = end + 1) {
        Stamp stamp;
        const std::string line = output.substr(from, end - from);
        // Each complete line is kept as it is, or as its stamp's detail where it parses as a
        // stamp. The piece after the last newline, such as "status 0", is kept unchanged.
        kept += (parse_stamp(line, &stamp) ? stamp.detail : line) + "\n";
    }
    return kept + output.substr(from);
}

std::string ending_of(const std::string &output, const std::string &expected)
{
    // The "..." prefix stands for three characters. For expected "...ab" and output "xyzab", the
    // last two characters are kept, giving "...ab". Output that is too short, or an expected text
    // without the prefix, is returned whole.
    if (expected.rfind("...", 0) != 0 || output.size() < expected.size() - 3)
        return output;
    return "..." + output.substr(output.size() - (expected.size() - 3));
}

// What its shell says of a program that a signal ended is left out.
std::vector<std::string> after_first_line(const std::string &then)
{
    // The inner shell echoes its own process ID and then execs tracklog ($0) in its place, so $pid
    // is tracklog's. The group reads that ID, passes on the first line, and only then runs the
    // given commands.
    return {
        "/bin/sh", "-c",
        "exec 2>/dev/null; sh -c 'echo $$; exec \"$0\"' \"$0\" | { read -r pid; IFS= read -r line; "
        "printf '%s\\n' \"$line\"; " +
            then + "; }",
        TRACKLOG};
}
