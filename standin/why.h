// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Within the stand-in: how a call that fails says why.
#ifndef STANDIN_WHY_H
#define STANDIN_WHY_H

#include <string>

// Sets why to "WHAT PATH: the reason of errno", and leaves errno as it
// was; returns false.
bool standin_fail(std::string *why, const std::string &what, const std::string &path);

#endif
