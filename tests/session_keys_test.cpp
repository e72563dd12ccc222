// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The keys a session types: the bytes of each, named as tmux names them.
// How a bad key is refused is in session_test, with every bad line.
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "session.h"

namespace {

using namespace std::string_view_literals;

struct KeySent {
    const char *key;
    std::string_view bytes;
};

// Each key that terminfo knows, and its capability there: what the Linux
// console sends for it is what terminfo says of TERM=linux.
constexpr struct {
    const char *key;
    const char *capability;
} keys_in_terminfo[] = {
    {"BSpace", "kbs"}, {"Up", "kcuu1"},   {"Down", "kcud1"}, {"Right", "kcuf1"},
    {"Left", "kcub1"}, {"Home", "khome"}, {"End", "kend"},   {"IC", "kich1"},
    {"DC", "kdch1"},   {"PageUp", "kpp"}, {"PPage", "kpp"},  {"PageDown", "knp"},
    {"NPage", "knp"},  {"F1", "kf1"},     {"F2", "kf2"},     {"F3", "kf3"},
    {"F4", "kf4"},     {"F5", "kf5"},     {"F6", "kf6"},     {"F7", "kf7"},
    {"F8", "kf8"},     {"F9", "kf9"},     {"F10", "kf10"},   {"F11", "kf11"},
    {"F12", "kf12"},
};

// What terminfo says of a capability of TERM=linux.
std::string terminfo(const char *capability)
{
    Launch launch;
    launch.argv = {"tput", "-T", "linux", capability};
    launch.input = LaunchInput::null;
    launch.term = "";
    Child tput = start_child(launch);
    const std::string said = read_rest(tput);
    return wait_exit(tput) == 0 ? said : "<not in terminfo>";
}

// Keys that terminfo does not name, as the console's keyboard sends them.
// One printable character stands for itself; Ctrl gives a control code,
// and meta puts ESC before the key.
constexpr KeySent other_keys_sent[] = {
    {"Enter", "\r"},
    {"Escape", "\x1b"},
    {"Tab", "\t"},
    {"Space", " "},
    {"q", "q"},
    {"Q", "Q"},
    {"!", "!"},
    {"~", "~"},
    {"-", "-"},
    {"C-a", "\x01"},
    {"C-A", "\x01"},
    {"C-z", "\x1a"},
    {"C-Z", "\x1a"},
    {"C-@", "\0"sv},
    {"C-Space", "\0"sv},
    {"C-[", "\x1b"},
    {"C-\\", "\x1c"},
    {"C-]", "\x1d"},
    {"C-^", "\x1e"},
    {"C-_", "\x1f"},
    {"C-?", "\x7f"},
    {"M-x", "\x1bx"},
    {"M--", "\x1b-"},
    {"M-Space", "\x1b "},
    {"M-Enter", "\x1b\r"},
    {"M-Up", "\x1b\x1b[A"},
    {"M-F12", "\x1b\x1b[24~"},
    {"C-M-a", "\x1b\x01"},
    {"M-C-a", "\x1b\x01"},
    {"C-M-Space", "\x1b\0"sv},
};

std::string typed(const std::string &key)
{
    SessionStep step;
    std::string problem;
    if (parse_session_line("0 keys " + key, &step, &problem) != SessionLine::step)
        return "refused: " + problem;
    return step.text;
}

TEST(SessionKeys, AreTypedAsTheConsoleSendsThem)
{
    for (const auto &row : keys_in_terminfo)
        EXPECT_EQ(typed(row.key), terminfo(row.capability)) << row.key;
    for (const KeySent &row : other_keys_sent)
        EXPECT_EQ(typed(row.key), row.bytes) << row.key;
}

} // namespace
