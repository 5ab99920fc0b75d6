#pragma once
// The Symbol face. Its byte positions stand for mathematical and Greek characters; no such face is
// installed here, so a font of this face is drawn with an installed Unicode font, each byte shown as the
// Unicode character it stands for.
#include <QFont>
#include <string>

// The face name (string 1357, "Symbol"), loaded on first use.
const std::u16string& SymbolFaceName();
// The Unicode character shown by a byte of the face, 0xFFFF for a position that shows nothing.
char32_t SymbolFaceCharacter(int byte);
// The byte that shows a character in the face, 0 when the face does not show it (the en dash is drawn as
// the minus byte 45).
int SymbolFaceByte(char32_t character);
// True for a font made for the Symbol face: its text is bytes of the face.
bool IsSymbolFaceFont(const QFont& font);
// The installed font that draws a Symbol-face font: the same size and look in the stand-in face.
QFont SymbolFaceStandIn(const QFont& font);
