// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The programs' connections, held as the server holds them: a stack on the
// console, the newest on top; each event goes down it to the first that
// takes it, and a program may come, go, and ask anew.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

using Stack = InWorld;

// The masks of a client that asks for presses, releases and drags alone.
constexpr const char *buttons_alone =
    "events 0x000e, default 0x0000, modifiers 0x0000 to 0xffff, console 1";

// What a gpm_client writes of an event of this type, at x and y.
std::string read_by(const std::string &name, int type, int x, int modifiers = 0)
{
    const int buttons = (type & (GPM_DOWN | GPM_UP)) != 0 ? GPM_B_LEFT : 0;
    return name + ": type " + std::to_string(type) + ", buttons " + std::to_string(buttons) +
           ", x " + std::to_string(x) + ", y " + std::to_string(x) + ", modifiers " +
           std::to_string(modifiers) + "\n";
}

struct StackRow {
    const char *what;
    std::string session;
    std::vector<std::string> steps; // gpm_client's
    std::string output;
};

const std::string client_ended = GPM_CLIENT " ended by itself, with status 0";

const StackRow stack_rows[] = {
    {"a program that reconnects misses nothing: the event due meanwhile waits for it",
     "0 down left 1 1 0 0 0\n0.3 up left 2 2 0 0 0\n0 down left 3 3 0 0 0\n",
     {"name", "one", "open", "14", "0", "0", "0xffff", "read", "1", "close", "pause", "500", "open",
      "14", "0", "0", "0xffff", "read", "2"},
     read_by("one", GPM_DOWN, 1) + read_by("one", GPM_UP, 2) + read_by("one", GPM_DOWN, 3) +
         connected("one", buttons_alone) + connected("one", buttons_alone) +
         counted(3, 3, 0, client_ended)},
    {"a second subscription has its own masks, and the first is back once it closes",
     "0 down left 1 1 0 0 0\n0.3 up left 2 2 0 0 0\n0 move - 3 3 0 0 0\n"
     "0.3 up left 4 4 0 0 0\n",
     {"name", "one", "open", "14", "0", "0", "0xffff", "read", "1", "open", "1", "0", "0", "0xffff",
      "read", "1", "close", "read", "1"},
     read_by("one", GPM_DOWN, 1) + read_by("one", GPM_MOVE, 3) + read_by("one", GPM_UP, 4) +
         connected("one", buttons_alone) +
         note(std::string("one asked again: ") + buttons_alone + " (2 times)") +
         counted(4, 3, 1, client_ended)},
    {"a program's child takes the events while it runs, and its parent after",
     "0 down left 1 1 0 0 0\n0.4 down left 2 2 0 0 0\n0.3 down left 3 3 0 0 0\n",
     {"name",  "parent", "open", "14", "0", "0",      "0xffff", "read", "1", "spawn", "name",
      "child", "open",   "14",   "0",  "0", "0xffff", "read",   "1",    ";", "read",  "1"},
     read_by("parent", GPM_DOWN, 1) + read_by("child", GPM_DOWN, 2) +
         read_by("parent", GPM_DOWN, 3) + connected("parent", buttons_alone) +
         connected("child", buttons_alone) + counted(3, 3, 0, client_ended)},
    // The child takes moves with shift held, and passes presses down.
    {"a default mask passes an event down; what no connection takes is dropped",
     "0 down left 1 1 0 0 0\n0.4 down left 2 2 0 0 0\n0 up left 2 2 0 0 0\n"
     "0 move - 3 3 0 0 0\n0 move - 4 4 0 0 0 shift\n0 move - 5 5 0 0 0 shift+alt\n"
     "0.3 up left 6 6 0 0 0\n",
     {"name",  "parent", "open", "14", "0", "0", "0xffff", "read", "1", "spawn", "name",
      "child", "open",   "1",    "4",  "1", "7", "read",   "1",    ";", "read",  "2"},
     read_by("parent", GPM_DOWN, 1) + read_by("child", GPM_MOVE, 4, 1) +
         read_by("parent", GPM_DOWN, 2) + read_by("parent", GPM_UP, 6) +
         connected("parent", buttons_alone) +
         connected("child",
                   "events 0x0001, default 0x0004, modifiers 0x0001 to 0x0007, console 1") +
         counted(7, 4, 3, client_ended)},
    // A request cut short, and those the library sends only to ask for
    // other things, are no subscription; the replay goes on.
    {"a connection that hangs up in the middle of its request is dropped",
     "0 down left 1 1 0 0 0\n",
     {"raw", "8", "1", "1", "open", "14", "0", "0", "0xffff", "read", "1"},
     read_by("gpm_client", GPM_DOWN, 1) +
         note("gpm_client hung up in the middle of a request; dropped") +
         connected("gpm_client", buttons_alone) + counted(1, 1, 0, client_ended)},
    {"a request for the server's state is refused",
     "0 down left 1 1 0 0 0\n",
     {"raw", "16", "0", "1", "open", "14", "0", "0", "0xffff", "read", "1"},
     read_by("gpm_client", GPM_DOWN, 1) +
         note("gpm_client asked for the server's state, which the stand-in does not keep; "
              "dropped") +
         connected("gpm_client", buttons_alone) + counted(1, 1, 0, client_ended)},
    // However many times a program asks, its notes are few and its
    // stand-in's memory stays as it was. It asks for what it asked, so
    // that the event takes the same way whenever it comes.
    {"a request after request is one note, with a count",
     "0 down left 1 1 0 0 0\n",
     {"name", "one", "open", "14", "0", "0", "0xffff", "again", "1000", "14", "0", "0", "0xffff",
      "read", "1"},
     read_by("one", GPM_DOWN, 1) + connected("one", buttons_alone) +
         note(std::string("one asked again: ") + buttons_alone + " (2000 times)") +
         counted(1, 1, 0, client_ended)},
    // What a program calls itself could act on the terminal the notes go to.
    {"a program's name is escaped in the notes",
     "0 down left 1 1 0 0 0\n",
     {"name", "x\x1b[31mred", "open", "14", "0", "0", "0xffff", "read", "1"},
     read_by("x\x1b[31mred", GPM_DOWN, 1) + connected("x\\x1b[31mred", buttons_alone) +
         counted(1, 1, 0, client_ended)},
    {"a console that Linux does not have is refused",
     "0 down left 1 1 0 0 0\n",
     {"raw", "16", "1", "64", "open", "14", "0", "0", "0xffff", "read", "1"},
     read_by("gpm_client", GPM_DOWN, 1) +
         note("gpm_client asked for console 64, which Linux does not have; dropped") +
         connected("gpm_client", buttons_alone) + counted(1, 1, 0, client_ended)},
};

TEST_F(Stack, EachEventGoesToTheConnectionThatTakesIt)
{
    for (const StackRow &row : stack_rows) {
        std::vector<std::string> arguments = {session_file(row.session), GPM_CLIENT};
        arguments.insert(arguments.end(), row.steps.begin(), row.steps.end());
        EXPECT_EQ(run_standin(arguments), row.output + "status 0") << row.what;
    }
}

} // namespace
