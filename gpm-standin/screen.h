// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What console 1 shows, kept as a terminal keeps it, by libvterm: the
// session's waits and clicks look for their text on it, and snapshots
// write it out.
#ifndef GPM_STANDIN_SCREEN_H
#define GPM_STANDIN_SCREEN_H

#include <cstddef>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

struct Screen {
    VTerm *terminal = nullptr; // null where no screen is kept
    VTermScreen *cells = nullptr;
    int rows = 0;
    int columns = 0;
    // Where the terminal's answers to what the program asks of it (where
    // the cursor is, what terminal it is) go; null: nowhere.
    std::string *answers = nullptr;
};

// A cell of the screen, counted from 0 at the top left.
struct Cell {
    int column = 0;
    int row = 0;
};

// Starts keeping a screen of this size, blank.
void screen_open(Screen *screen, int rows, int columns, std::string *answers);
void screen_close(Screen *screen);
bool screen_kept(const Screen &screen);
void screen_resize(Screen *screen, int rows, int columns);

// Takes what the program wrote on console 1.
void screen_feed(Screen *screen, const char *bytes, std::size_t size);

// Finds the first cell of the text where some row shows it, the top row
// first; false where none does. The text is UTF-8, as the rows are.
bool screen_find(const Screen &screen, std::string_view text, Cell *first);

// The rows as UTF-8 text, each without its trailing blanks and with a
// newline.
std::string screen_rows(const Screen &screen);

#endif
