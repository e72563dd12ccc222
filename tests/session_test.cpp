// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The session reader: how a line is read, and how a bad one is refused.
// How gpm-standin refuses a whole file is in standin_command_line_test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session.h"

namespace {

// Parses one line on its own and returns the problem text that parse_session_line filled in; any
// result other than malformed, a blank line included, comes back as "accepted", so a row that is
// not refused never matches an expected message.
std::string problem_with(const std::string &line)
{
    SessionStep step;
    std::string problem;
    // A fresh step and problem are made for each call, so nothing left by an earlier line can leak
    // into this one.
    if (parse_session_line(line, &step, &problem) != SessionLine::malformed)
        return "accepted";
    return problem;
}

// Numbers are decimal, leading zeros and all, or hexadecimal after 0x; the
// modifiers, the ninth field, may be left out.
constexpr struct {
    // Each line is written in a different way but must read as the same event: delay 0.25,
    // down+double, left+right, x -3, y 40, dx 5, dy -6, one click.
    const char *line;
    // Only the optional ninth field varies across the rows; '-' or leaving it out gives 0.
    int modifiers;
} same_events[] = {
    {"0.25 down+double left+right -3 40 5 -6 1  # a comment\n", 0},
    {"0.25\t0x24 5 -3 40 5 -6 1\r\n", 0},
    {"0.250 036 005 -3 +40 5 -06 01", 0},
    {"0.25 down+double left+right -3 40 5 -6 1 shift+alt", 9},
    {"0.25 down+double left+right -3 40 5 -6 1 0x09", 9},
    {"0.25 down+double left+right -3 40 5 -6 1 -", 0},
    {"0.25 down+double left+right -3 40 5 -6 1 altgr+control+shiftl+shiftr+ctrll+ctrlr", 246},
};

// Checks every field of the event, so a row whose number form were read differently (036 as octal,
// say) would fail on that field alone.
TEST(SessionLine, NamesAndNumbersMeanTheSame)
{
    for (const auto &row : same_events) {
        SessionStep step;
        std::string problem;
        // ASSERT stops the loop at the first row that fails to parse and shows the parser's own
        // problem text.
        ASSERT_EQ(parse_session_line(row.line, &step, &problem), SessionLine::step) << problem;
        EXPECT_DOUBLE_EQ(step.delay_seconds, 0.25);
        // GPM_DOWN | GPM_DOUBLE is 4 | 32 = 36, which the second and third rows write as 0x24 and
        // 036: a leading zero stays decimal.
        EXPECT_EQ(step.event.type, GPM_DOWN | GPM_DOUBLE);
        // GPM_B_LEFT | GPM_B_RIGHT is 4 | 1 = 5, written "5" and "005" in the numeric rows.
        EXPECT_EQ(step.event.buttons, GPM_B_LEFT | GPM_B_RIGHT);
        EXPECT_EQ(step.event.x, -3);
        EXPECT_EQ(step.event.y, 40);
        EXPECT_EQ(step.event.dx, 5);
        EXPECT_EQ(step.event.dy, -6);
        EXPECT_EQ(step.event.clicks, 1);
        // The gpm modifier bits give shift+alt = 1 + 8 = 9, the same as 0x09, and
        // altgr+control+shiftl+shiftr+ctrll+ctrlr = 2 + 4 + 16 + 32 + 64 + 128 = 246.
        EXPECT_EQ(step.event.modifiers, row.modifiers) << row.line;
        EXPECT_EQ(step.action, SessionAction::event);
        EXPECT_EQ(step.line, 0);
    }
}

// The lines that act on the screen and the keyboard: a quoted string may
// hold blanks, '#' and escapes; a click is of the left button, single,
// unless it says otherwise.
const struct {
    // A std::string rather than const char *, so a row can hold a NUL byte in the middle of its
    // text.
    std::string line;
    SessionAction action;
    double delay;
    std::string text;
    // -1 where the line gives no time after the text; an explicit 0 is kept as 0, so "none given"
    // and "zero" stay apart.
    double within;
    // A GPM_B_ value for click lines; 0 for every other kind of step.
    int button;
    // 0 for a single click, 1 for double, 2 for triple, as the click rows show; 0 also for steps
    // that are no click.
    int clicks;
} steps_read[] = {
    {"0 wait \"File Edit\"", SessionAction::wait, 0, "File Edit", -1, 0, 0},
    {"0.5 wait \"File Edit\" 2.5  # within 2.5 s\n", SessionAction::wait, 0.5, "File Edit", 2.5, 0,
     0},
    {"1\twait\t\"#1 of 2\"\t0\r\n", SessionAction::wait, 1, "#1 of 2", 0, 0, 0},
    {"0 wait \"say \\\"hi\\\" \\\\ \\x41\\x4a\"#", SessionAction::wait, 0, "say \"hi\" \\ AJ", -1,
     0, 0},
    {"0 wait \"caf\xc3\xa9\"", SessionAction::wait, 0, "caf\xc3\xa9", -1, 0, 0},
    {"0.2 click \"first link\"", SessionAction::click, 0.2, "first link", -1, GPM_B_LEFT, 0},
    {"0 click \"x\" double", SessionAction::click, 0, "x", -1, GPM_B_LEFT, 1},
    {"0 click \"x\" right", SessionAction::click, 0, "x", -1, GPM_B_RIGHT, 0},
    {"0 click \"x\" middle triple", SessionAction::click, 0, "x", -1, GPM_B_MIDDLE, 2},
    {"0 click \"x\" left single # once", SessionAction::click, 0, "x", -1, GPM_B_LEFT, 0},
    {"0.2 keys \"hello\" Enter C-c", SessionAction::keys, 0.2, "hello\r\x03", -1, 0, 0},
    {"0 keys \"a\\tb\\n\\r\\e\\xfF\\x00\" q", SessionAction::keys, 0,
     std::string("a\tb\n\r\x1b\xff\0q", 9), -1, 0, 0},
    {"0 keys \"\t# \" \"\\\"\"", SessionAction::keys, 0, "\t# \"", -1, 0, 0},
    {"0 keys \\ ~ \"\\\"\" C-\\", SessionAction::keys, 0, "\\~\"\x1c", -1, 0, 0},
    {"0 screen", SessionAction::screen, 0, "", -1, 0, 0},
    {"3600 screen # a snapshot\r\n", SessionAction::screen, 3600, "", -1, 0, 0},
};

// Beyond each row's own fields, every step here must leave event.type at 0: none of these lines
// carries a mouse event.
TEST(SessionLine, ReadsWaitsClicksKeysAndSnapshots)
{
    for (const auto &row : steps_read) {
        SessionStep step;
        std::string problem;
        ASSERT_EQ(parse_session_line(row.line, &step, &problem), SessionLine::step)
            << row.line << ": " << problem;
        EXPECT_EQ(step.action, row.action) << row.line;
        EXPECT_DOUBLE_EQ(step.delay_seconds, row.delay) << row.line;
        EXPECT_EQ(step.line, 0);
        EXPECT_EQ(step.text, row.text) << row.line;
        EXPECT_DOUBLE_EQ(step.within_seconds, row.within) << row.line;
        EXPECT_EQ(step.button, row.button) << row.line;
        EXPECT_EQ(step.clicks, row.clicks) << row.line;
        // Type 0 is refused on event lines ("type '0'" in bad_lines), so 0 here can only mean the
        // step holds no event.
        EXPECT_EQ(step.event.type, 0) << row.line;
    }
}

// A session takes room for the steps it holds, not for what its comments
// and blank lines take.
TEST(SessionFile, TakesRoomForItsStepsAlone)
{
    // A 1002-character comment, an empty line, a line of only blanks, a tab and CR, then two
    // steps, the second indented.
    const std::string text = "# " + std::string(1000, '-') + "\n\n \t\r\n0 screen\n  0 keys q\n";
    std::vector<SessionStep> steps;
    std::string problem;
    ASSERT_TRUE(parse_session(text, "short", &steps, &problem)) << problem;
    EXPECT_EQ(steps.size(), 2U);
    // A vector that reserved a slot for each of the five lines would show a capacity of 5 here.
    EXPECT_LE(steps.capacity(), 2U);
}

// Each step keeps its line, for the notes of what became of it.
TEST(SessionFile, EachStepKnowsItsLine)
{
    // The lines count from 1, comments and blank lines included; a CR LF ends a line like a plain
    // LF, and a last line without a newline is still read.
    const std::string text = "# a test of a menu\n"
                             "0 wait \"File Edit\"\n"
                             "\n"
                             "0.1 down left 1 1 0 0 0\r\n"
                             "0 screen\n"
                             "0 keys q";
    std::vector<SessionStep> steps;
    std::string problem;
    ASSERT_TRUE(parse_session(text, "menu", &steps, &problem)) << problem;
    ASSERT_EQ(steps.size(), 4U);
    const SessionAction actions[] = {SessionAction::wait, SessionAction::event,
                                     SessionAction::screen, SessionAction::keys};
    const int lines[] = {2, 4, 5, 6};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].action, actions[i]);
        EXPECT_EQ(steps[i].line, lines[i]);
    }
}

// After '#' anything is comment, even the vertical tab, form feed and lone CR that bad_lines
// refuses as separators elsewhere on a line.
TEST(SessionLine, BlankLinesAndCommentsAreNoEvents)
{
    SessionStep step;
    std::string problem;
    // One step and problem are reused for every line; the test checks the result only, not whether
    // they are left untouched.
    for (const char *line :
         {"", "\n", "\r\n", "   \t\n", "# delay type buttons", "  # indented\r\n", "# \v\f\r"})
        EXPECT_EQ(parse_session_line(line, &step, &problem), SessionLine::blank) << line;
}

// 2047 is the largest value of 11 bits; 2048 and 4096 in bad_lines are the first values past it.
const std::string type_wanted = "is not move, drag, down or up (with +single, +double, "
                                "+triple, +mflag) or a number from 1 to 2047";
// For types that set only the single, double, triple or mflag bits, such as 16 (GPM_SINGLE) or 128
// (GPM_MFLAG), with no move, drag, down or up bit.
const std::string no_bare_type = "has none of move, drag, down and up: no program would get it";
// Starts with a blank because the field count goes before it, as in "7 fields where 8 or 9
// belong".
const std::string fields_wanted =
    " where 8 or 9 belong: delay type buttons x y dx dy clicks [modifiers]";
// 255 is the most that eight bits hold; "256" and "-1" are refused with this text.
const std::string buttons_wanted =
    "is not '-' or left, middle, right, fourth joined by '+', or a number to 255";
const std::string modifiers_wanted = "is not '-' or shift, altgr, control, alt, shiftl, shiftr, "
                                     "ctrll, ctrlr joined by '+', or a number to 255";
// The range of a 32-bit int, so 2147483648 and -2147483649 are the first values refused.
const std::string clicks_wanted = "is not a whole number from -2147483648 to 2147483647";
// \x takes exactly two hex digits in either case: "\x4g" and "\x4" followed by a quote are
// refused, while "\xfF" reads as 0xff.
const std::string escapes_wanted = "\\\\ \\\" \\n \\r \\t \\e and \\xHH are escapes";
const std::string wait_usage = "delay wait \"TEXT\" [SECONDS]";
const std::string click_usage = "delay click \"TEXT\" [left|middle|right] [single|double|triple]";
// Applies whether the control character is written raw or as an escape: a raw tab and \t give the
// same message.
const std::string no_row = "holds a control character, which no row of a screen holds";
const std::string click_wanted = "is not left, middle, right, single, double or triple";
// Covers wrong case too: "enter" is refused where "Enter" is a key.
const std::string key_wanted =
    "is not a quoted string, one printable character or a key name of gpm-standin-session(5)";
// Only letters and the symbols listed map to a control code; "C-Up", "C-Enter", "C-1" and
// "C-M-Tab" are refused with this text.
const std::string no_control =
    "has no bytes on the console: C- goes before a letter, @ [ \\ ] ^ _ ? or Space";

// Each row pairs a line with the whole message problem_with must return for it; the file path and
// line number that gpm-standin puts before a message are not part of it.
const struct {
    std::string line;
    // A field over 40 bytes is shown as its first 40 and "...": a 60-'a' string shows its quote
    // and 39 letters.
    std::string problem;
} bad_lines[] = {
    {"0.1", "1 field" + fields_wanted},
    {"0.1 move - 1 2 3 4", "7 fields" + fields_wanted},
    {"0.1 move - 1 2 3 4 0 - 9", "10 fields" + fields_wanted},
    {"soon move - 1 2 3 4 0", "delay 'soon' is not a number of seconds up to 3600"},
    {"-1 move - 1 2 3 4 0", "delay '-1' is not a number of seconds up to 3600"},
    {"nan move - 1 2 3 4 0", "delay 'nan' is not a number of seconds up to 3600"},
    {"3600.5 move - 1 2 3 4 0", "delay '3600.5' is not a number of seconds up to 3600"},
    // A delay is a plain decimal number.
    {"0x10 move - 1 2 3 4 0", "delay '0x10' is not a number of seconds up to 3600"},
    {"1e1 move - 1 2 3 4 0", "delay '1e1' is not a number of seconds up to 3600"},
    {"0x1p-2 move - 1 2 3 4 0", "delay '0x1p-2' is not a number of seconds up to 3600"},
    {"1.2.3 move - 1 2 3 4 0", "delay '1.2.3' is not a number of seconds up to 3600"},
    {". move - 1 2 3 4 0", "delay '.' is not a number of seconds up to 3600"},
    {"0 mvoe - 1 2 3 4 0", "type 'mvoe' " + type_wanted},
    {"0 down+ - 1 2 3 4 0", "type 'down+' " + type_wanted},
    {"0 0 - 1 2 3 4 0", "type '0' " + type_wanted},
    // Gpm_Etype holds no more.
    {"0 2048 - 1 2 3 4 0", "type '2048' " + type_wanted},
    {"0 4096 - 1 2 3 4 0", "type '4096' " + type_wanted},
    {"0 0xffff - 1 2 3 4 0", "type '0xffff' " + type_wanted},
    {"0 0x - 1 2 3 4 0", "type '0x' " + type_wanted},
    {"0 single left 1 2 3 4 0", "type 'single' " + no_bare_type},
    {"0 mflag - 1 2 3 4 0", "type 'mflag' " + no_bare_type},
    {"0 16 left 1 2 3 4 0", "type '16' " + no_bare_type},
    {"0 down left+thumb 1 2 3 4 0", "buttons 'left+thumb' " + buttons_wanted},
    {"0 down 256 1 2 3 4 0", "buttons '256' " + buttons_wanted},
    {"0 down -1 1 2 3 4 0", "buttons '-1' " + buttons_wanted},
    {"0 move - 32768 2 3 4 0", "x '32768' is not a whole number from -32768 to 32767"},
    {"0 move - 1 -32769 3 4 0", "y '-32769' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 4x 0", "dy '4x' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 - 0", "dy '-' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 4 2147483648", "clicks '2147483648' " + clicks_wanted},
    {"0 move - 1 2 3 4 -2147483649", "clicks '-2147483649' " + clicks_wanted},
    {"0 move - 1 2 3 4 0 256", "modifiers '256' " + modifiers_wanted},
    {"0 move - 1 2 3 4 0 shift+meta", "modifiers 'shift+meta' " + modifiers_wanted},
    {"0 move - 1 2 3 4 0 -1", "modifiers '-1' " + modifiers_wanted},
    // What is wrong first is said first.
    {"0 move - 1 2 3 4 x 256", "clicks 'x' " + clicks_wanted},
    // Only blanks and tabs separate fields; a line may end in CR LF.
    {"0\vmove - 1 2 3 4 0", "a vertical tab, where only blanks and tabs separate fields"},
    {"0 move - 1 2 3 4 0\f\n", "a form feed, where only blanks and tabs separate fields"},
    {"0 move\r- 1 2 3 4 0\r\n",
     "a carriage return before the end of the line, where only blanks and tabs separate "
     "fields"},
    // What reaches the terminal is escaped, and short.
    {"0 mo\x1b[31mve\\ - 1 2 3 4 0", "type 'mo\\x1b[31mve\\\\' " + type_wanted},
    {"0 m\xc3\xb6ve - 1 2 3 4 0", "type 'm\\xc3\\xb6ve' " + type_wanted},
    {std::string("0 m\0ve - 1 2 3 4 0", 18), "type 'm\\x00ve' " + type_wanted},
    // The kind of a line is its second field, as an event line splits it:
    // an event line knows no quotes.
    {"0 move \"a b\" 1 2 3 4 0", "buttons '\"a' " + buttons_wanted},
    {"0 mvoe \"x\"", "3 fields" + fields_wanted},
    {"0 Wait \"x\"", "3 fields" + fields_wanted},
    {"0 wait\"x\"", "2 fields" + fields_wanted},
    {"soon wait \"x\"", "delay 'soon' is not a number of seconds up to 3600"},
    // Quoted strings and their escapes.
    {"0 wait \"File Edit", "string '\"File Edit' has no closing quote"},
    {"0 keys \"a\\\"", "string '\"a\\\\\"' has no closing quote"},
    {"0 wait \"a\"b c", "string '\"a\"b' runs on after its closing quote"},
    {"0 keys \"a\"\" b\"", "string '\"a\"\"' runs on after its closing quote"},
    {"0 wait \"a\\qb\"", "a backslash before 'q', where only " + escapes_wanted},
    {"0 keys \"\\x4g\"", "a backslash before 'x4g', where only " + escapes_wanted},
    {"0 keys \"\\x4\"", "a backslash before 'x4\"', where only " + escapes_wanted},
    {"0 keys \"\\\x1b\"", "a backslash before '\\x1b', where only " + escapes_wanted},
    // Only the escapes are text that the false separators may be.
    {"0 keys \"a\fb\"", "a form feed, where only blanks and tabs separate fields"},
    {"0 keys \"#\v\"", "a vertical tab, where only blanks and tabs separate fields"},
    {"0 keys \"#\" \vq", "a vertical tab, where only blanks and tabs separate fields"},
    {"0 keys \"#\ra\"\r\n",
     "a carriage return before the end of the line, where only blanks and tabs separate "
     "fields"},
    // What wait and click look for.
    {"0 wait", "no text after wait: " + wait_usage},
    {"0 wait # \"File\"", "no text after wait: " + wait_usage},
    {"0 click", "no text after click: " + click_usage},
    {"0 wait File", "wait text 'File' is not quoted: " + wait_usage},
    {"0 click first\\ link", "click text 'first\\\\' is not quoted: " + click_usage},
    {"0 wait \"\"", "an empty wait text: every row holds it"},
    {"0 click \"\" right", "an empty click text: every row holds it"},
    {"0 wait \"a\\tb\"", "wait text 'a\\x09b' " + no_row},
    {"0 wait \"a\tb\"", "wait text 'a\\x09b' " + no_row},
    {"0 click \"a\\nb\"", "click text 'a\\x0ab' " + no_row},
    {"0 click \"\\e[1m\"", "click text '\\x1b[1m' " + no_row},
    {"0 click \"\\x7f\"", "click text '\\x7f' " + no_row},
    // What else a wait and a click take.
    {"0 wait \"a\" soon", "wait time 'soon' is not a number of seconds up to 3600"},
    {"0 wait \"a\" 3600.5", "wait time '3600.5' is not a number of seconds up to 3600"},
    {"0 wait \"a\" -1", "wait time '-1' is not a number of seconds up to 3600"},
    {"0 wait \"a\" \"5\"", "wait time '\"5\"' is not a number of seconds up to 3600"},
    {"0 wait \"a\" 5 6", "field '6' is one too many: " + wait_usage},
    {"0 click \"a\" lft", "button or kind 'lft' " + click_wanted},
    {"0 click \"a\" fourth", "button or kind 'fourth' " + click_wanted},
    {"0 click \"a\" \"left\"", "button or kind '\"left\"' " + click_wanted},
    {"0 click \"a\" left dbl", "kind 'dbl' is not single, double or triple"},
    {"0 click \"a\" left right", "kind 'right' is not single, double or triple"},
    {"0 click \"a\" double left", "field 'left' is one too many: " + click_usage},
    {"0 click \"a\" left double x", "field 'x' is one too many: " + click_usage},
    {"0 screen now", "field 'now' is one too many: delay screen"},
    {"0 screen \"\"", "field '\"\"' is one too many: delay screen"},
    // Keys.
    {"0 keys", "nothing to type after keys: delay keys KEY..."},
    {"0 keys # Enter", "nothing to type after keys: delay keys KEY..."},
    {"0 keys \"\"", "an empty string, which types nothing"},
    {"0 keys \"a\" \"\"", "an empty string, which types nothing"},
    {"0 keys Entr", "key 'Entr' " + key_wanted},
    {"0 keys enter", "key 'enter' " + key_wanted},
    {"0 keys F13", "key 'F13' " + key_wanted},
    {"0 keys S-Up", "key 'S-Up' " + key_wanted},
    {"0 keys C-", "key 'C-' " + key_wanted},
    {"0 keys C-M-", "key 'C-M-' " + key_wanted},
    {"0 keys q Enter C-Entr", "key 'C-Entr' " + key_wanted},
    {"0 keys \xc3\xa9", "key '\\xc3\\xa9' " + key_wanted},
    {"0 keys C-Up", "key 'C-Up' " + no_control},
    {"0 keys C-Enter", "key 'C-Enter' " + no_control},
    {"0 keys C-M-Tab", "key 'C-M-Tab' " + no_control},
    {"0 keys C-1", "key 'C-1' " + no_control},
    // However long, a field is read whole; the message shows its start.
    {"0 wait \"" + std::string(60, 'a'),
     "string '\"" + std::string(39, 'a') + "...' has no closing quote"},
    {"0 keys " + std::string(1 << 20, 'k'), "key '" + std::string(40, 'k') + "...' " + key_wanted},
    {"0 move - " + std::string(64, '0') + "1x 2 3 4 0",
     "x '" + std::string(40, '0') + "...' is not a whole number from -32768 to 32767"},
    {"0 move - 1 2 3 4 " + std::string(1 << 20, '7'),
     "clicks '" + std::string(40, '7') + "...' " + clicks_wanted},
};

// Each row must come back malformed with exactly its message, so a wrong field, a wrong order of
// checks or a change in escaping all show up.
TEST(SessionLine, ABadLineSaysWhatIsWrong)
{
    // The line itself goes with a failure, since many rows share the same expected suffix.
    for (const auto &row : bad_lines)
        EXPECT_EQ(problem_with(row.line), row.problem) << row.line;
}

} // namespace
