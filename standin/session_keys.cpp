// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The keys a session types, named as tmux's send-keys names them, and the
// bytes the Linux console sends for each (TERM=linux: infocmp linux).
#include "session_reading.h"

#include <iterator>

namespace {

struct NamedKey {
    std::string_view name;
    std::string_view bytes;
};

// A key name is never one character: that is the character itself.
constexpr NamedKey named_keys[] = {
    {"Enter", "\r"},      {"Escape", "\x1b"},    {"Tab", "\t"},        {"BSpace", "\x7f"},
    {"Space", " "},       {"Up", "\x1b[A"},      {"Down", "\x1b[B"},   {"Right", "\x1b[C"},
    {"Left", "\x1b[D"},   {"Home", "\x1b[1~"},   {"End", "\x1b[4~"},   {"IC", "\x1b[2~"},
    {"DC", "\x1b[3~"},    {"PageUp", "\x1b[5~"}, {"PPage", "\x1b[5~"}, {"PageDown", "\x1b[6~"},
    {"NPage", "\x1b[6~"}, {"F1", "\x1b[[A"},     {"F2", "\x1b[[B"},    {"F3", "\x1b[[C"},
    {"F4", "\x1b[[D"},    {"F5", "\x1b[[E"},     {"F6", "\x1b[17~"},   {"F7", "\x1b[18~"},
    {"F8", "\x1b[19~"},   {"F9", "\x1b[20~"},    {"F10", "\x1b[21~"},  {"F11", "\x1b[23~"},
    {"F12", "\x1b[24~"},
};

// The console's meta sends ESC before the key.
constexpr char meta_prefix = '\x1b';

struct ControlCode {
    char character;
    char code;
};

// The characters other than letters that Ctrl turns into a control code.
constexpr ControlCode control_codes[] = {
    {'@', 0}, {' ', 0}, {'[', 27}, {'\\', 28}, {']', 29}, {'^', 30}, {'_', 31}, {'?', 127},
};

// The control code of the key's bytes, where it has one: -1 for a key of
// more than one byte or a character that Ctrl leaves as it is.
int control_code(std::string_view bytes)
{
    if (bytes.size() != 1)
        return -1;
    const char character = bytes[0];
    if (character >= 'a' && character <= 'z')
        return character - 'a' + 1;
    if (character >= 'A' && character <= 'Z')
        return character - 'A' + 1;
    for (const ControlCode *control = control_codes; control != std::end(control_codes); ++control)
        if (character == control->character)
            return control->code;
    return -1;
}

// The bytes of a key without C- and M-: a name, or one printable
// character; empty where it is neither.
std::string_view bare_key_bytes(std::string_view key)
{
    if (key.size() == 1 && key[0] > ' ' && key[0] < '\x7f')
        return key;
    for (const NamedKey *named = named_keys; named != std::end(named_keys); ++named)
        if (key == named->name)
            return named->bytes;
    return {};
}

} // namespace

bool session_append_key(std::string_view name, std::string *bytes, std::string *problem)
{
    bool control = false;
    bool meta = false;
    std::string_view key = name;
    // "C-" or "M-" alone is no key with a modifier, but a name unknown.
    while (key.size() > 2 && (key.starts_with("C-") || key.starts_with("M-"))) {
        (key[0] == 'C' ? control : meta) = true;
        key.remove_prefix(2);
    }
    const std::string_view bare = bare_key_bytes(key);
    if (bare.empty()) {
        *problem = "key " + session_shown(name) +
                   " is not a quoted string, one printable character or a key name of "
                   "gpm-standin-session(5)";
        return false;
    }
    if (control && control_code(bare) < 0) {
        *problem = "key " + session_shown(name) +
                   " has no bytes on the console: C- goes before a letter, @ [ \\ ] ^ _ ? or Space";
        return false;
    }
    if (meta)
        *bytes += meta_prefix;
    if (control)
        *bytes += static_cast<char>(control_code(bare));
    else
        *bytes += bare;
    return true;
}
