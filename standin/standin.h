// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The stand-in mouse server's side, for machines that have no mouse and no
// server: it builds a private /dev that libgpm's clients accept as a
// console, listens where they connect, reads their requests, sends them
// whatever events it is told to, and sees how much of them they have read.
// It depends on libgpm alone. Failures are reported on standard error,
// under the name of the program that uses it.
#ifndef STANDIN_STANDIN_H
#define STANDIN_STANDIN_H

#include <cstddef>
#include <cstdint>

#include <gpm.h>
#include <sys/types.h>

// What a client asks for when it connects: four masks, its process id and
// the console it watches.
struct StandinRequest {
    std::uint16_t event_mask;
    std::uint16_t default_mask;
    std::uint16_t min_mod;
    std::uint16_t max_mod;
    std::int32_t pid;
    std::int32_t console;
};

// Gives this process a private /dev: moves it into a mount namespace of
// its own (inside a user namespace of its own where it may not make one
// otherwise) whose /dev is a fresh tmpfs holding tty0, null and full.
// Nothing outside the process sees it. Call it again for a fresh /dev;
// call it before starting any thread.
bool standin_make_private_dev();

// Makes /dev/ttyN a plain writable file: a console as far as the library
// checks one when it is given the number N.
bool standin_add_console_file(int number);

// Makes /dev/ttyN a pseudo-terminal, so that a client whose standard input
// is /dev/ttyN runs on console N. Returns the master side, or -1.
int standin_add_console_terminal(int number);

// Listens on /dev/gpmctl. Returns the listening socket, or -1.
int standin_listen();

// Waits up to timeout_ms for a client. Returns its connection, or -1. When
// give_up_fd is not -1, stops waiting as soon as it is readable, such as the
// pidfd of a client that has ended.
int standin_accept(int listener, int timeout_ms, int give_up_fd = -1);

// Reads the client's 16-byte request, waiting up to timeout_ms. Gives up
// as standin_accept does.
bool standin_read_request(int client, StandinRequest *request, int timeout_ms, int give_up_fd = -1);

// The client's process id, as this process sees it: the request's may be
// from another PID namespace. -1 when it cannot be told.
pid_t standin_client_pid(int client);

// How long a send or a wait goes on while the client reads nothing.
struct StandinPatience {
    // Gives up with errno ETIMEDOUT once the client has read nothing for
    // so long; -1: never.
    int stall_ms = -1;
    // Gives up at once, with errno ECANCELED, when it is readable.
    int give_up_fd = -1;
    // Asked of the client's process, where given, while it reads nothing:
    // whether it gets on all the same, as a program blocked writing its
    // output for a reader slower than itself does. Its time is no stall.
    bool (*busy)(pid_t client) = nullptr;
};

// Sends raw bytes, such as part of an event record, waiting for room while
// the client reads. Returns false, saying nothing, when patience gives up,
// or with errno EPIPE when the client has hung up.
bool standin_send_bytes(int client, const void *bytes, std::size_t size,
                        const StandinPatience &patience = {});

// Sends one whole event record, as standin_send_bytes does.
bool standin_send_event(int client, const Gpm_Event &event, const StandinPatience &patience = {});

// Waits until the client has read all that was sent and, where waiting is
// given, waiting says of its process that it sleeps waiting for more.
// Returns false, saying nothing, when patience gives up.
bool standin_wait_until_read(int client, const StandinPatience &patience,
                             bool (*waiting)(pid_t client) = nullptr);

#endif
