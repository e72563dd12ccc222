// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What console 1 shows: what screen.h offers.
#include "screen.h"

#include <cstdint>
#include <vector>

#include <vterm.h>

namespace {

// A row as text, and the column each of its bytes is in.
struct RowText {
    std::string text;
    std::vector<int> column_of;
};

void append_utf8(std::uint32_t code, std::string *text)
{
    if (code < 0x80) {
        *text += static_cast<char>(code);
        return;
    }
    char bytes[4];
    const int count = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    for (int i = count - 1; i > 0; --i) {
        bytes[i] = static_cast<char>(0x80 | (code & 0x3f));
        code >>= 6;
    }
    constexpr unsigned char lead[] = {0, 0, 0xc0, 0xe0, 0xf0};
    bytes[0] = static_cast<char>(lead[count] | code);
    text->append(bytes, static_cast<std::size_t>(count));
}

// A blank cell shows a blank; the second half of a wide character is part
// of the first, and shows nothing of its own.
RowText row_text(const Screen &screen, int row)
{
    RowText line;
    for (int column = 0; column < screen.columns; ++column) {
        VTermScreenCell cell{};
        if (vterm_screen_get_cell(screen.cells, VTermPos{row, column}, &cell) == 0)
            continue;
        if (cell.chars[0] == static_cast<std::uint32_t>(-1))
            continue;
        if (cell.chars[0] == 0)
            line.text += ' ';
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            append_utf8(cell.chars[i], &line.text);
        line.column_of.resize(line.text.size(), column);
    }
    return line;
}

void take_answer(const char *bytes, std::size_t size, void *user)
{
    auto *answers = static_cast<std::string *>(user);
    if (answers != nullptr)
        answers->append(bytes, size);
}

} // namespace

void screen_open(Screen *screen, int rows, int columns, std::string *answers)
{
    screen->terminal = vterm_new(rows, columns);
    screen->rows = rows;
    screen->columns = columns;
    screen->answers = answers;
    vterm_set_utf8(screen->terminal, 1);
    vterm_output_set_callback(screen->terminal, take_answer, answers);
    screen->cells = vterm_obtain_screen(screen->terminal);
    // Full-screen programs may draw on the alternate screen, and a
    // snapshot shows what is drawn.
    vterm_screen_enable_altscreen(screen->cells, 1);
    vterm_screen_reset(screen->cells, 1);
}

void screen_close(Screen *screen)
{
    if (screen->terminal != nullptr)
        vterm_free(screen->terminal);
    *screen = {};
}

bool screen_kept(const Screen &screen)
{
    return screen.terminal != nullptr;
}

void screen_resize(Screen *screen, int rows, int columns)
{
    if (screen->terminal == nullptr)
        return;
    vterm_set_size(screen->terminal, rows, columns);
    screen->rows = rows;
    screen->columns = columns;
}

void screen_feed(Screen *screen, const char *bytes, std::size_t size)
{
    if (screen->terminal != nullptr)
        (void)vterm_input_write(screen->terminal, bytes, size);
}

bool screen_find(const Screen &screen, std::string_view text, Cell *first)
{
    for (int row = 0; screen.terminal != nullptr && row < screen.rows; ++row) {
        const RowText line = row_text(screen, row);
        const std::size_t at = line.text.find(text);
        if (at != std::string::npos) {
            *first = {line.column_of[at], row};
            return true;
        }
    }
    return false;
}

std::string screen_rows(const Screen &screen)
{
    std::string rows;
    for (int row = 0; screen.terminal != nullptr && row < screen.rows; ++row) {
        std::string line = row_text(screen, row).text;
        line.erase(line.find_last_not_of(' ') + 1);
        rows += line + "\n";
    }
    return rows;
}
