#pragma once

#include <QString>
#include <QStringList>

// The tokens of an SVG path's "d" attribute, in order. The command letters the import follows
// (m M l L c C s S) and the closepath letters (z Z) always stand alone; white space, "," and "+"
// separate tokens and are dropped; a "-" starts a new token, except right after an "e" or "E",
// where it (like a "+" there) belongs to the number's exponent. Every other character stays glued
// to its neighbours, so "10h5" is one token (which is not a number).
QStringList svgPathTokens(const QString& pathData);

// Whether the token is one of the ten letters that stand alone.
bool isSvgPathLetter(const QString& token);
