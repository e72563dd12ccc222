// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Reading the lines of a session that act on the screen and the keyboard:
// wait, click, keys and screen. Their fields may be quoted strings, which
// hold blanks, '#' and escapes.
#include "session_reading.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr std::string_view blanks = " \t";

// A field as written and, for a quoted string, the text it stands for.
struct Field {
    std::string_view raw;
    bool quoted = false;
    std::string text;
};

// What reading the next field of a line found.
enum class Next { field, end, malformed };

// The escapes of a quoted string, but \xHH.
struct Escape {
    char letter;
    char byte;
};

constexpr Escape escapes[] = {
    {'\\', '\\'}, {'"', '"'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'e', '\x1b'},
};

// What each action takes, for the messages.
constexpr const char *wait_usage = "delay wait \"TEXT\" [SECONDS]";
constexpr const char *click_usage =
    "delay click \"TEXT\" [left|middle|right] [single|double|triple]";
constexpr const char *keys_usage = "delay keys KEY...";
constexpr const char *screen_usage = "delay screen";

struct Choice {
    const char *name;
    int value;
};

// The buttons a click may press.
constexpr Choice click_buttons[] = {
    {"left", GPM_B_LEFT},
    {"middle", GPM_B_MIDDLE},
    {"right", GPM_B_RIGHT},
};

// Each kind as the server counts its clicks.
constexpr Choice click_kinds[] = {{"single", 0}, {"double", 1}, {"triple", 2}};

// The value of the name among the choices, or -1.
int chosen(const Choice *choices, std::size_t count, std::string_view name)
{
    for (const Choice *choice = choices; choice != choices + count; ++choice)
        if (name == choice->name)
            return choice->value;
    return -1;
}

int hex_digit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Reads the escape that text starts with, just after its backslash, into
// byte; returns its length, or 0 where it is none.
std::size_t read_escape(std::string_view text, char *byte)
{
    if (text.size() >= 3 && text[0] == 'x' && hex_digit(text[1]) >= 0 && hex_digit(text[2]) >= 0) {
        *byte = static_cast<char>(hex_digit(text[1]) * 16 + hex_digit(text[2]));
        return 3;
    }
    for (const Escape *escape = escapes; escape != std::end(escapes); ++escape)
        if (!text.empty() && text[0] == escape->letter) {
            *byte = escape->byte;
            return 1;
        }
    return 0;
}

Next bad_escape(std::string_view after_backslash, std::string *problem)
{
    const std::size_t length = !after_backslash.empty() && after_backslash[0] == 'x' ? 3 : 1;
    *problem = "a backslash before " + session_shown(after_backslash.substr(0, length)) +
               ", where only \\\\ \\\" \\n \\r \\t \\e and \\xHH are escapes";
    return Next::malformed;
}

// The quoted string that *rest starts with, up to its closing quote, which
// a blank, a tab, a comment or the end of the line must follow.
Next read_quoted(std::string_view *rest, Field *field, std::string *problem)
{
    const std::string_view line = *rest;
    std::size_t at = 1;
    for (; at < line.size() && line[at] != '"'; ++at) {
        if (session_false_separator(line.substr(at, 1), problem))
            return Next::malformed;
        char byte = line[at];
        if (byte == '\\' && at + 1 < line.size()) {
            const std::size_t length = read_escape(line.substr(at + 1), &byte);
            if (length == 0)
                return bad_escape(line.substr(at + 1), problem);
            at += length;
        }
        field->text += byte;
    }
    if (at == line.size()) {
        *problem = "string " + session_shown(line) + " has no closing quote";
        return Next::malformed;
    }
    field->raw = line.substr(0, at + 1);
    field->quoted = true;
    rest->remove_prefix(at + 1);
    if (!rest->empty() && blanks.find(rest->front()) == std::string_view::npos &&
        rest->front() != '#') {
        const std::size_t end = std::min(line.find_first_of(blanks, at), line.size());
        *problem =
            "string " + session_shown(line.substr(0, end)) + " runs on after its closing quote";
        return Next::malformed;
    }
    return Next::field;
}

// Reads the next field of *rest: a quoted string, or a run of bytes up to
// a blank, a tab or a comment.
Next next_field(std::string_view *rest, Field *field, std::string *problem)
{
    rest->remove_prefix(std::min(rest->find_first_not_of(blanks), rest->size()));
    *field = Field{};
    if (rest->empty() || rest->front() == '#')
        return Next::end;
    if (rest->front() == '"')
        return read_quoted(rest, field, problem);
    const std::size_t end = std::min(rest->find_first_of(" \t#"), rest->size());
    field->raw = rest->substr(0, end);
    rest->remove_prefix(end);
    return session_false_separator(field->raw, problem) ? Next::malformed : Next::field;
}

// The end of a line: nothing may follow what its action takes.
SessionLine no_more(Next next, const Field &field, const char *usage, std::string *problem)
{
    if (next == Next::field)
        *problem = "field " + session_shown(field.raw) + " is one too many: " + usage;
    return next == Next::end ? SessionLine::step : SessionLine::malformed;
}

bool is_control(char byte)
{
    const auto code = static_cast<unsigned char>(byte);
    return code < 0x20 || code == 0x7f;
}

// The text that wait and click look for on the screen: quoted, not empty,
// and of one row.
bool read_text(std::string_view *rest, const char *action, const char *usage, Field *field,
               std::string *problem)
{
    const Next next = next_field(rest, field, problem);
    const std::string named = action;
    if (next == Next::malformed)
        return false;
    if (next == Next::end)
        *problem = "no text after " + named + ": " + usage;
    else if (!field->quoted)
        *problem = named + " text " + session_shown(field->raw) + " is not quoted: " + usage;
    else if (field->text.empty())
        *problem = "an empty " + named + " text: every row holds it";
    else if (std::any_of(field->text.begin(), field->text.end(), is_control))
        *problem = named + " text " + session_shown(field->text) +
                   " holds a control character, which no row of a screen holds";
    else
        return true;
    return false;
}

SessionLine parse_wait(std::string_view rest, SessionStep *step, std::string *problem)
{
    Field field;
    if (!read_text(&rest, "wait", wait_usage, &field, problem))
        return SessionLine::malformed;
    step->text = std::move(field.text);
    Next next = next_field(&rest, &field, problem);
    if (next == Next::field) {
        if (!parse_seconds(field.raw, &step->within_seconds)) {
            *problem =
                "wait time " + session_shown(field.raw) + " is not a number of seconds up to 3600";
            return SessionLine::malformed;
        }
        next = next_field(&rest, &field, problem);
    }
    return no_more(next, field, wait_usage, problem);
}

SessionLine parse_click(std::string_view rest, SessionStep *step, std::string *problem)
{
    Field field;
    if (!read_text(&rest, "click", click_usage, &field, problem))
        return SessionLine::malformed;
    step->text = std::move(field.text);
    step->button = GPM_B_LEFT;
    Next next = next_field(&rest, &field, problem);
    const int button =
        next == Next::field ? chosen(click_buttons, std::size(click_buttons), field.raw) : -1;
    if (button >= 0) {
        step->button = button;
        next = next_field(&rest, &field, problem);
    }
    if (next == Next::field) {
        step->clicks = chosen(click_kinds, std::size(click_kinds), field.raw);
        if (step->clicks < 0) {
            const std::string shown = session_shown(field.raw);
            *problem = button >= 0 ? "kind " + shown + " is not single, double or triple"
                                   : "button or kind " + shown +
                                         " is not left, middle, right, single, double or triple";
            return SessionLine::malformed;
        }
        next = next_field(&rest, &field, problem);
    }
    return no_more(next, field, click_usage, problem);
}

SessionLine parse_keys(std::string_view rest, SessionStep *step, std::string *problem)
{
    Field field;
    Next next = next_field(&rest, &field, problem);
    if (next == Next::end) {
        *problem = std::string("nothing to type after keys: ") + keys_usage;
        return SessionLine::malformed;
    }
    for (; next == Next::field; next = next_field(&rest, &field, problem)) {
        if (field.quoted && field.text.empty()) {
            *problem = "an empty string, which types nothing";
            return SessionLine::malformed;
        }
        if (field.quoted)
            step->text += field.text;
        else if (!session_append_key(field.raw, &step->text, problem))
            return SessionLine::malformed;
    }
    return next == Next::end ? SessionLine::step : SessionLine::malformed;
}

SessionLine parse_screen(std::string_view rest, SessionStep * /*step*/, std::string *problem)
{
    Field field;
    return no_more(next_field(&rest, &field, problem), field, screen_usage, problem);
}

// An action that a line's second field may name, and its reader.
struct Action {
    const char *name;
    SessionAction action;
    SessionActionReader read;
};

constexpr Action actions[] = {
    {"wait", SessionAction::wait, parse_wait},
    {"click", SessionAction::click, parse_click},
    {"keys", SessionAction::keys, parse_keys},
    {"screen", SessionAction::screen, parse_screen},
};

} // namespace

SessionActionReader session_action_reader(std::string_view name, SessionAction *action)
{
    for (const Action *known = actions; known != std::end(actions); ++known)
        if (name == known->name) {
            *action = known->action;
            return known->read;
        }
    return nullptr;
}
