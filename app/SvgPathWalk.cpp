/*
 * Turns a path's "d" text into sub-paths of sampled points, with notes on what was not followed or
 * a reason for refusal. run() hands each command letter to command(), which reads numbers group by
 * group; group() then samples a line or curve into the open sub-path. The current point, last
 * control point and sub-path start carry over between groups. A refusal discards every sub-path,
 * whereas a group cut short ends the walk and keeps the points gathered so far.
 */
#include "SvgPathWalk.h"

#include "Precondition.h"
#include "SvgPathTokens.h"

#include <cmath>

const int kMaxSvgSubPathPoints = 100000;
const double kMaxSvgCoordinate = 1e6;

namespace
{

// A point of the walk, in single precision as the strokes sample.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

Point operator+(Point a, Point b)
{
    return { a.x + b.x, a.y + b.y };
}

Point operator-(Point a, Point b)
{
    return { a.x - b.x, a.y - b.y };
}

Point operator*(float s, Point a)
{
    return { s * a.x, s * a.y };
}

float norm(Point a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

const QString kOtherCommandLetters = QStringLiteral("hHvVaAqQtT");

// Coordinates per group of each command the walk follows.
int groupSize(QChar command)
{
    switch (command.toLower().toLatin1()) {
    case 'c':
        return 6;
    case 's':
        return 4;
    default:
        return 2;
    }
}

class Walker
{
public:
    Walker(const QString& pathData, double spacing)
        : tokens(svgPathTokens(pathData))
        , spacing(spacing)
    {
    }

    SvgPathWalk run()
    {
        int i = 0;
        const int n = tokens.size();
        while (i < n && !refused()) {
            const QString& token = tokens[i];
            ++i;
            if (token == QLatin1String("z") || token == QLatin1String("Z")) {
                // Closing adds no point: it moves the current point back to the sub-path's start,
                // from where a following relative command counts.
                current = lastControl = subPathStart;
            } else if (isSvgPathLetter(token)) {
                if (!command(token[0], i))
                    break;
            } else {
                noteSkipped(token);
            }
        }
        if (refused())
            result.subPaths.clear();
        return result;
    }

private:
    bool refused() const { return !result.refusal.isEmpty(); }

    void note(const QString& item)
    {
        if (!result.unread.contains(item))
            result.unread.append(item);
    }

    void refuse(const char* why)
    {
        if (!refused())
            result.refusal = QString::fromLatin1(why);
    }

    // A token that no command consumed: a number is skipped quietly, anything else is named.
    void noteSkipped(const QString& token)
    {
        bool ok = false;
        token.toDouble(&ok);
        if (ok)
            return;
        if (kOtherCommandLetters.contains(token[0]))
            note(QStringLiteral("the \"%1\" command").arg(token[0]));
        else
            note(QStringLiteral("tokens that are not numbers"));
    }

    // One command with its groups, from token i on; advances i past what it read. False when the
    // walk ends here (a cut-off group, or a refusal).
    bool command(QChar letter, int& i)
    {
        const bool relative = letter.isLower();
        const int size = groupSize(letter);
        for (bool first = true;; first = false) {
            // Further groups repeat the command while the next token sorts before "A", as digits,
            // "-" and "." do, so "l1 2 3 4" draws two lines. The first group is read without this
            // test.
            if (!first && !(i < tokens.size() && tokens[i] < QLatin1String("A")))
                return true;
            if (i + size > tokens.size())
                return false;
            float values[6];
            for (int k = 0; k < size; ++k) {
                if (isSvgPathLetter(tokens[i + k]) || !readNumber(tokens[i + k], values[k]))
                    return false;
            }
            i += size;
            const Point base = relative ? current : Point();
            Point points[3];
            for (int k = 0; k < size / 2; ++k) {
                points[k] = base + Point { values[2 * k], values[2 * k + 1] };
                // Checked again after the addition, since relative steps add up: 900000 and 200000
                // each pass as numbers, but their sum is refused.
                if (!withinRange(points[k]))
                    return false;
            }
            if (!group(letter.toLower().toLatin1(), first, points))
                return false;
        }
    }

    // A token that is not a number is noted and counts as 0, so the walk goes on; false means a
    // refusal.
    bool readNumber(const QString& token, float& value)
    {
        bool ok = false;
        const double number = token.toDouble(&ok);
        if (!ok) {
            note(QStringLiteral("tokens that are not numbers"));
            value = 0.0f;
            return true;
        }
        if (!std::isfinite(number)) {
            refuse("a number that is not finite");
            return false;
        }
        if (std::fabs(number) > kMaxSvgCoordinate) {
            refuse("a coordinate beyond 1e6 in magnitude");
            return false;
        }
        value = float(number);
        return true;
    }

    bool withinRange(Point p)
    {
        if (std::fabs(p.x) <= kMaxSvgCoordinate && std::fabs(p.y) <= kMaxSvgCoordinate)
            return true;
        refuse("a coordinate beyond 1e6 in magnitude");
        return false;
    }

    // The effect of one coordinate group; false on a refusal.
    bool group(char command, bool first, const Point* points)
    {
        // Only the first pair of a moveto opens a sub-path; later pairs reach the line case, so a
        // path beginning "m1 1 4 0" starts at (1,1) and draws towards (5,1).
        if (command == 'm' && first) {
            result.subPaths.emplace_back();
            started = true;
            current = lastControl = subPathStart = points[0];
            return append(points[0]);
        }
        // Drawing before the first moveto has nowhere to go.
        if (!started)
            return true;
        switch (command) {
        case 'c':
            if (!curveTo(points[0], points[1], points[2]))
                return false;
            lastControl = points[1];
            current = points[2];
            return true;
        case 's':
            // The first control point mirrors the last one about the current point: (8,3) about
            // (10,0) gives (12,-3). After a move or a line the two coincide, and the mirrored
            // point with them.
            if (!curveTo(current + (current - lastControl), points[0], points[1]))
                return false;
            lastControl = points[0];
            current = points[1];
            return true;
        default:
            if (!lineTo(points[0]))
                return false;
            current = lastControl = points[0];
            return true;
        }
    }

    std::vector<qglviewer::Vec>& stroke() { return result.subPaths.back(); }

    // Can lag behind current, as short lines and curve ends may go unsampled. Needs an open
    // sub-path, which group() ensures through started.
    Point lastPoint() { return { float(stroke().back().x), float(stroke().back().y) }; }

    bool append(Point p)
    {
        if (stroke().size() >= size_t(kMaxSvgSubPathPoints)) {
            refuse("a sub-path of more than 100000 points");
            return false;
        }
        stroke().emplace_back(p.x, p.y, 0.0);
        return true;
    }

    // Evenly spaced points from the stroke's last point to q, the last one on q.
    bool lineTo(Point q)
    {
        Point last = lastPoint();
        const Point d = q - last;
        // Rounded down, so steps do not fall below the spacing: length 10 at spacing 3 gives 3
        // steps of about 3.33. A shorter line adds nothing, and the next one is measured from the
        // same stored point.
        const double count = std::trunc(norm(d) / spacing);
        if (count < 1.0)
            return true;
        // Tested before the conversion to int below, which a huge count would overflow.
        if (count > double(kMaxSvgSubPathPoints)) {
            refuse("a sub-path of more than 100000 points");
            return false;
        }
        const float n = float(count);
        const Point step = { d.x / n, d.y / n };
        for (int k = 0; k < int(count); ++k) {
            last = last + step;
            if (!append(last))
                return false;
        }
        return true;
    }

    // The cubic from the current point: parameter steps of about a twentieth of the spacing
    // along the curve, a sample kept when it is at least the spacing from the last point.
    bool curveTo(Point c1, Point c2, Point p3)
    {
        const Point p0 = current;
        const Point a = 3.0f * (c1 - p0);
        const Point b = 3.0f * (p0 - 2.0f * c1 + c2);
        const Point c = p3 - p0 + 3.0f * c1 - 3.0f * c2;
        auto at = [&](float t) { return p0 + t * a + (t * t) * b + (t * t * t) * c; };
        auto tangent = [&](float t) { return a + (2.0f * t) * b + (3.0f * t * t) * c; };

        const float start = norm(c1 - p0);
        // The speed at t = 0 is three times this length, so the 60 here matches the 20 below: with
        // spacing 6 and length 10, t starts at 0.01, about 0.3 along the curve. The fixed step
        // avoids dividing by a length near zero.
        double t = start <= 0.001f ? 0.001 : spacing / start / 60.0;
        while (t < 1.0) {
            const Point q = at(float(t));
            const float speed = norm(tangent(float(t)));
            const double dt = speed <= 0.001f ? 0.001 : spacing / speed / 20.0;
            if (norm(q - lastPoint()) >= spacing && !append(q))
                return false;
            // A step too small to change t in double precision would loop for ever.
            if (!(t + dt > t))
                break;
            t += dt;
        }
        return true;
    }

    const QStringList tokens;
    const double spacing;
    SvgPathWalk result;
    bool started = false;
    Point current;
    Point lastControl;
    Point subPathStart;
};

} // namespace

SvgPathWalk walkSvgPath(const QString& pathData, double spacing)
{
    // lineTo() divides by the spacing, and curveTo() needs it positive for t to advance.
    VANDREL_PRECONDITION(spacing > 0.0);
    return Walker(pathData, spacing).run();
}
