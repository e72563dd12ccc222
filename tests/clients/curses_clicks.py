#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# A curses program as many are: it asks ncurses for the mouse, shows a text
# to click, and what the left button did and where, and each key that
# comes. q quits it.
import curses

DONE = [
    (curses.BUTTON1_DOUBLE_CLICKED, "clicked twice"),
    (curses.BUTTON1_CLICKED, "clicked"),
    (curses.BUTTON1_RELEASED, "released"),
    (curses.BUTTON1_PRESSED, "pressed"),
]


def main(screen):
    curses.mousemask(curses.ALL_MOUSE_EVENTS)
    screen.addstr(0, 0, "ready")
    screen.addstr(4, 9, "click here")
    while True:
        key = screen.getch()
        if key == ord("q"):
            return
        if key == curses.KEY_MOUSE:
            _, x, y, _, state = curses.getmouse()
            done = next((name for bit, name in DONE if state & bit), "did %#x" % state)
            shown = "button 1 %s at column %d, line %d" % (done, x, y)
            screen.addstr(1, 0, shown.ljust(60))
        else:
            screen.addstr(2, 0, ("key %s" % chr(key)).ljust(60))


curses.wrapper(main)
