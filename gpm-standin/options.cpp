// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin's command line: what options.h offers. Options come before
// SESSION, and parsing stops at the first word that is none (the leading
// '+'), so that the command's own options pass through untouched.
#include "options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <err.h>
#include <getopt.h>

#include "session.h"

namespace {

constexpr double shortest_seconds = 0.001;
// Long options without a short form.
constexpr int version_option = 'V' + 256;
constexpr int screen_option = 'S' + 256;
constexpr int size_option = 'Z' + 256;
constexpr int connect_option = 'C' + 256;
// A screen's size, either way: no console is smaller or larger.
constexpr int smallest_side = 2;
constexpr int largest_side = 1000;

constexpr option long_options[] = {
    {"tty", no_argument, nullptr, 't'},
    {"wait", no_argument, nullptr, 'w'},
    {"stall", required_argument, nullptr, 's'},
    {"check", no_argument, nullptr, 'c'},
    {"screen", required_argument, nullptr, screen_option},
    {"size", required_argument, nullptr, size_option},
    {"connect", required_argument, nullptr, connect_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

constexpr const char *usage_text =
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

// What the option's value is, for a message.
const char *value_of(int option)
{
    if (option == screen_option)
        return "a file";
    return option == size_option ? "COLUMNSxROWS" : "a number of seconds";
}

// Reads seconds from 0.001 to 3600 for the option; false after refusing.
bool take_seconds(const char *option, double *seconds, int *status)
{
    if (parse_seconds(optarg, seconds) && *seconds >= shortest_seconds)
        return true;
    *status = refuse(std::string(option) + " takes a number of seconds from 0.001 to 3600, not '" +
                     optarg + "'");
    return false;
}

// Reads a side of a size: digits alone, from 2 to 1000.
bool parse_side(std::string_view text, int *side)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    *side = std::stoi(std::string(text));
    return *side >= smallest_side && *side <= largest_side;
}

// Reads COLUMNSxROWS.
bool parse_size(std::string_view text, Options *options)
{
    const std::size_t x = text.find('x');
    return x != text.npos && parse_side(text.substr(0, x), &options->columns) &&
           parse_side(text.substr(x + 1), &options->rows);
}

// The options that take a value, but --stall's short form.
int take_value(int option, Options *options)
{
    int status = -1;
    if (option == screen_option)
        options->screen = optarg;
    else if (option == connect_option)
        (void)take_seconds("--connect", &options->connect_seconds, &status);
    else if (!parse_size(optarg, options))
        status = refuse(std::string("--size takes COLUMNSxROWS, each from 2 to 1000, not '") +
                        optarg + "'");
    return status;
}

int take_option(int option, char **argv, Options *options)
{
    int status = -1;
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
        (void)take_seconds("--stall", &options->stall_seconds, &status);
        return status;
    case screen_option:
    case size_option:
    case connect_option:
        return take_value(option, options);
    case 'h':
        std::fputs(usage_text, stdout);
        return 0;
    case version_option:
        std::printf("gpm-standin from mouselog %s\n", MOUSELOG_VERSION);
        return 0;
    case ':':
        return refuse(std::string(argv[optind - 1]) + " takes " + value_of(optopt));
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
    if (options->tty && options->screen != nullptr && std::strcmp(options->screen, "-") == 0)
        return refuse("--screen -: with --tty, standard output is console 1's");
    if (options->tty && options->columns != 0)
        return refuse("--size: with --tty, console 1 takes the terminal's size");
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

int milliseconds_of(double seconds)
{
    return static_cast<int>(std::ceil(seconds * 1000));
}
