// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The keys a session types: the bytes of each, named as tmux names them.
// How a bad key is refused is in session_test, with every bad line.
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "session.h"

namespace {

using namespace std::string_view_literals;

struct KeySent {
    const char *key;
    std::string_view bytes;
};

// What the Linux console sends for each key (TERM=linux), as tmux names it.
constexpr KeySent named_keys_sent[] = {
    {"Enter", "\r"},      {"Escape", "\x1b"},    {"Tab", "\t"},        {"BSpace", "\x7f"},
    {"Space", " "},       {"Up", "\x1b[A"},      {"Down", "\x1b[B"},   {"Right", "\x1b[C"},
    {"Left", "\x1b[D"},   {"Home", "\x1b[1~"},   {"End", "\x1b[4~"},   {"IC", "\x1b[2~"},
    {"DC", "\x1b[3~"},    {"PageUp", "\x1b[5~"}, {"PPage", "\x1b[5~"}, {"PageDown", "\x1b[6~"},
    {"NPage", "\x1b[6~"}, {"F1", "\x1b[[A"},     {"F2", "\x1b[[B"},    {"F3", "\x1b[[C"},
    {"F4", "\x1b[[D"},    {"F5", "\x1b[[E"},     {"F6", "\x1b[17~"},   {"F7", "\x1b[18~"},
    {"F8", "\x1b[19~"},   {"F9", "\x1b[20~"},    {"F10", "\x1b[21~"},  {"F11", "\x1b[23~"},
    {"F12", "\x1b[24~"},
};

// One printable character stands for itself; Ctrl gives a control code,
// and meta puts ESC before the key.
constexpr KeySent other_keys_sent[] = {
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

TEST(SessionKeys, AreTypedAsTheConsoleSendsThem)
{
    std::vector<KeySent> keys(std::begin(named_keys_sent), std::end(named_keys_sent));
    keys.insert(keys.end(), std::begin(other_keys_sent), std::end(other_keys_sent));
    for (const KeySent &row : keys) {
        SessionStep step;
        std::string problem;
        ASSERT_EQ(parse_session_line(std::string("0 keys ") + row.key, &step, &problem),
                  SessionLine::step)
            << row.key << ": " << problem;
        EXPECT_EQ(step.text, row.bytes) << row.key;
    }
}

} // namespace
