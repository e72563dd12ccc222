// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The stand-in mouse server's side, for machines that have no mouse and no
// server: it builds a private /dev that libgpm's clients accept as a
// console (private_dev.cpp), listens where they connect, reads their
// requests, sends them whatever events it is told to, and sees how much of
// them they have read (server.cpp). It depends on libgpm alone and never
// prints: a call that fails returns why, and sets errno. What only the
// tests and the benchmark need of a server, waits and whole sends, is the
// harness's.
#ifndef STANDIN_STANDIN_H
#define STANDIN_STANDIN_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gpm.h>
#include <sys/types.h>

// The text with every byte but printable ASCII written as \xHH, and \ as
// \\, so that nothing a program or a file says acts on a terminal.
std::string standin_escaped(std::string_view text);

// What a client asks for when it connects, and again whenever it changes
// its mind: four masks, its process id and the console it watches.
struct StandinRequest {
    std::uint16_t event_mask;
    std::uint16_t default_mask;
    std::uint16_t min_mod;
    std::uint16_t max_mod;
    std::int32_t pid;
    std::int32_t console;
};
constexpr std::size_t standin_request_bytes = 16;

// Gives this process a private /dev: moves it into a mount namespace of
// its own (inside a user namespace of its own where it may not make one
// otherwise) whose /dev is a fresh tmpfs holding tty0 and the machine's
// null, full, zero, random, urandom and tty, with fd, stdin, stdout and
// stderr linked into /proc/self/fd. Nothing outside the process sees it.
// Call it again for a fresh /dev; call it before starting any thread.
bool standin_make_private_dev(std::string *why);

// Makes /dev/ttyN a pseudo-terminal of 80 by 25, so that a client whose
// standard input is /dev/ttyN runs on console N. Returns the master side,
// or -1.
int standin_add_console_terminal(int number, std::string *why);

// Listens on /dev/gpmctl. Returns the listening socket, which does not
// block, or -1.
int standin_listen(std::string *why);

// Accepts a client that waits on the listener, without waiting. Returns
// its connection, which does not block, or -1 (errno EAGAIN when none
// waits).
int standin_accept(int listener, std::string *why);

// What has come of a client's next request.
struct StandinRequestBytes {
    unsigned char bytes[standin_request_bytes] = {};
    std::size_t got = 0;
};
enum class StandinTake { whole, partial, hung_up, failed };

// Reads what the client has sent of its next request, without waiting.
// whole: request holds it; partial: more must come; hung_up: the client
// has gone (errno EPIPE), part->got telling whether mid-request.
StandinTake standin_take_request(int client, StandinRequestBytes *part, StandinRequest *request,
                                 std::string *why);

// Why the server would not serve the request, or "" when it would.
std::string standin_refusal(const StandinRequest &request);

// The client's process id, as this process sees it: the request's may be
// from another PID namespace. -1 when it cannot be told.
pid_t standin_client_pid(int client);

// The bytes sent that the client has not read yet, or -1.
int standin_unread_bytes(int client);

// Sends what the connection takes now of the bytes, without waiting.
// Returns how many, or -1 (errno EPIPE when the client has hung up).
long standin_send_some(int client, const void *bytes, std::size_t size, std::string *why);

// How often a send that waits for room looks whether the client reads.
constexpr int standin_progress_check_ms = 100;

// How long a send or a wait goes on while the client reads nothing.
struct StandinPatience {
    // Gives up with errno ETIMEDOUT once the client has read nothing for
    // so long; -1: never.
    int stall_ms = -1;
    // Asked of the client's process, where given, while it reads nothing:
    // whether it gets on all the same, as a program blocked writing its
    // output for a reader slower than itself does. Its time is no stall.
    bool (*busy)(pid_t client) = nullptr;
};

// What a watch on a client's reading last saw: the bytes it had not read
// yet (-1: not looked yet), and when it last read some or was busy.
struct StandinProgress {
    int client = -1;
    pid_t pid = -1; // its process, asked of patience.busy; -1: none
    int unread = -1;
    std::chrono::steady_clock::time_point last_going;
};

// Starts a watch on the client's reading, from now.
StandinProgress standin_watch_progress(int client, pid_t pid);

// Looks again: whether the client still gets on, having read some since
// the last look, or being busy otherwise, or either within the stall
// time; false with errno ETIMEDOUT when not.
bool standin_still_going(StandinProgress *progress, const StandinPatience &patience);

#endif
