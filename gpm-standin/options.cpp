// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin's command line: what options.h offers. Options come before
// SESSION, and parsing stops at the first word that is none (the leading
// '+'), so that the command's own options pass through untouched.
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include <err.h>
#include <getopt.h>

#include "session.h"

namespace {

constexpr double shortest_stall_seconds = 0.001;
constexpr int version_option = 'V' + 256; // --version has no short form

constexpr option long_options[] = {
    {"tty", no_argument, nullptr, 't'},
    {"wait", no_argument, nullptr, 'w'},
    {"stall", required_argument, nullptr, 's'},
    {"check", no_argument, nullptr, 'c'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

constexpr const char *usage_text =
    "usage: gpm-standin [-t] [-w] [-s SECONDS] SESSION COMMAND [ARG...]\n"
    "       gpm-standin -c SESSION\n"
    "Replays the mouse events of SESSION to COMMAND, as the console mouse server\n"
    "would, with COMMAND on console 1 of a private /dev.\n"
    "\n"
    "  -t, --tty            relay console 1 to this terminal, to watch and type\n"
    "  -w, --wait           after the last event, wait for COMMAND to end by itself\n"
    "  -s, --stall SECONDS  how long a program may leave events unread (5)\n"
    "  -c, --check          only check SESSION\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "See gpm-standin(1), and gpm-standin-session(5) for what a session holds.\n";

// Says why, where there is a why, then the usage; returns the status.
int refuse(const std::string &why)
{
    if (!why.empty())
        warnx("%s", why.c_str());
    std::fputs(usage_text, stderr);
    return 2;
}

// Why getopt_long returned '?' for the word just read: optopt names a
// short option, or a long one given a value it does not take, and is 0
// for an unknown long option.
std::string wrong_option(const char *word)
{
    if (optopt == 0)
        return std::string("unknown option '") + word + "'";
    const char *value = std::strchr(word, '=');
    const bool long_one = std::any_of(std::begin(long_options), std::end(long_options),
                                      [](const option &known) { return known.val == optopt; });
    if (long_one && value != nullptr && std::strncmp(word, "--", 2) == 0)
        return "'" + std::string(word, value) + "' takes no value";
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

int take_option(int option, char **argv, Options *options)
{
    switch (option) {
    case 't':
        options->tty = true;
        return -1;
    case 'w':
        options->wait = true;
        return -1;
    case 'c':
        options->check = true;
        return -1;
    case 's':
        if (!parse_seconds(optarg, &options->stall_seconds) ||
            options->stall_seconds < shortest_stall_seconds)
            return refuse(
                std::string("--stall takes a number of seconds from 0.001 to 3600, not '") +
                optarg + "'");
        return -1;
    case 'h':
        std::fputs(usage_text, stdout);
        return 0;
    case version_option:
        std::printf("gpm-standin from mouselog %s\n", MOUSELOG_VERSION);
        return 0;
    case ':':
        return refuse(std::string(argv[optind - 1]) + " takes a number of seconds");
    default:
        return refuse(wrong_option(argv[optind - 1]));
    }
}

// What is left once the options are read: SESSION, then COMMAND and its
// arguments, or SESSION alone with --check.
int take_operands(int argc, char **argv, Options *options)
{
    const int left = argc - optind;
    if (left == 0)
        return refuse("no SESSION given");
    options->session = argv[optind];
    options->command = argv + optind + 1;
    if (options->check)
        return left == 1 ? -1
                         : refuse(std::string("--check takes SESSION alone, not '") +
                                  argv[optind + 1] + "'");
    if (left == 1)
        return refuse("no COMMAND given");
    if (options->command[0][0] == '-')
        return refuse(std::string("'") + options->command[0] +
                      "' is no COMMAND: options come before SESSION");
    return -1;
}

} // namespace

int parse_options(int argc, char **argv, Options *options)
{
    if (argc < 2)
        return refuse("");
    opterr = 0; // its messages would name the program as it was called
    for (int option; (option = getopt_long(argc, argv, "+:tws:ch", long_options, nullptr)) != -1;) {
        const int status = take_option(option, argv, options);
        if (status >= 0)
            return status;
    }
    return take_operands(argc, argv, options);
}
