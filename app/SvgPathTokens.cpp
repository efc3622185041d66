/*
 * Splits path data in one pass over its characters: each one extends the current token or ends it
 * through flush(), which ignores an empty token so that repeated separators yield nothing.
 */
#include "SvgPathTokens.h"

namespace
{

const QString kLetters = QStringLiteral("mMlLcCsSzZ");

bool endsInExponent(const QString& token)
{
    return token.endsWith(QLatin1Char('e')) || token.endsWith(QLatin1Char('E'));
}

} // namespace

bool isSvgPathLetter(const QString& token)
{
    return token.size() == 1 && kLetters.contains(token[0]);
}

QStringList svgPathTokens(const QString& pathData)
{
    QStringList tokens;
    QString current;
    auto flush = [&] {
        if (!current.isEmpty())
            tokens.append(current);
        current.clear();
    };
    for (const QChar c : pathData) {
        if (kLetters.contains(c)) {
            flush();
            tokens.append(QString(c));
        } else if (c.isSpace() || c == QLatin1Char(',')) {
            flush();
        } else if (c == QLatin1Char('+')) {
            if (endsInExponent(current))
                current.append(c);
            else
                flush();
        } else if (c == QLatin1Char('-')) {
            // Outside an exponent the "-" ends one number and begins the next: "1e-5-3" gives
            // "1e-5" and "-3".
            if (!endsInExponent(current))
                flush();
            current.append(c);
        } else {
            current.append(c);
        }
    }
    // The last token may have no separator after it to end it.
    flush();
    return tokens;
}
