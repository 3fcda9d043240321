// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <span>

namespace qor {

// One built-in emoticon: its number k (1..105, also its content token), the
// code typed to insert it and the name shown as its tooltip (UTF-8).
struct Emoticon {
    int number;
    const char *code;
    const char *name;
};

constexpr int kBuiltinEmoticonCount = 105;

// The 105 built-in emoticons in number order.
std::span<const Emoticon> builtinEmoticons();

// Picture of emoticon k: the resource ":/faces/<k-1>.gif" and the file name
// "<k-1>.gif" it is written to in face/DefaultFace/.
QString emoticonResource(int number);
QString emoticonFileName(int number);

} // namespace qor
