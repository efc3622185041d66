/*
 * Checks how points and single numbers are stored as XML attributes and read back. Points go
 * through a full cycle of writing, serializing, parsing and reading, and must return bit for bit.
 * Damaged input is built by hand and must yield finite values plus a flag that reports the damage.
 * A point treats a missing coordinate as an error, whereas a single attribute treats absence as a
 * normal case that takes the fallback.
 */
#include "PointElement.h"

#include <QDomDocument>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using OpenMesh::Vec3d;

namespace
{

// Comparing bytes tells -0.0 from 0.0, which == calls equal, so a lost sign is noticed.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes the element into a document, serialises it as a file would be and parses it back.
QDomElement throughText(const QDomElement& element)
{
    QDomDocument out;
    // The element belongs to another document, so a deep copy is imported before it can be
    // appended here.
    out.appendChild(out.importNode(element, true));
    QDomDocument in;
    EXPECT_TRUE(in.setContent(out.toString()));
    return in.documentElement();
}

QDomElement elementWith(
    QDomDocument& document, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    QDomElement element = document.createElement("Position");
    for (const auto& attribute : attributes)
        element.setAttribute(attribute.first, attribute.second);
    return element;
}

} // namespace

TEST(PointElement, RoundTripIsExact)
{
    const double denormal = std::numeric_limits<double>::denorm_min();
    // These values break a writer with too few digits: at six digits, 123456789.123456789 would
    // come back as 123457000. The value 4503599627370497 is 2^52 + 1, where neighbouring doubles
    // lie 1 apart.
    const Vec3d points[] = {
        { 0.1, 0.2, 0.3 },
        { -0.0, 0.0, -0.0 },
        { 1e-300, -1e-300, denormal },
        { DBL_MAX, -DBL_MAX, DBL_MIN },
        { 1.0 / 3.0, 2.0 / 3.0, 123456789.123456789 },
        { -7, 4503599627370497.0, 1e22 },
    };
    QDomDocument document;
    for (const Vec3d& p : points) {
        const QDomElement written = pointDomElement(p, document, "Joint");
        EXPECT_EQ(written.tagName(), "Joint");
        // The new element is not attached to the document; placing it in the tree is the caller's
        // task.
        EXPECT_TRUE(written.parentNode().isNull());
        EXPECT_FALSE(written.hasChildNodes());
        EXPECT_EQ(written.attributes().count(), 3);

        const QDomElement read = throughText(written);
        bool complete = false;
        const Vec3d back = pointFromDOMElement(read, &complete);
        EXPECT_TRUE(complete);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sameBits(back[i], p[i]))
                << "coordinate " << i << " wrote " << read.attribute(QString("xyz"[i])).toStdString();
    }
}

TEST(PointElement, MissingOrBadAttributesReadAsZero)
{
    struct Row {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        Vec3d expected;
        bool complete;
    };
    // A bad coordinate becomes 0 without affecting the others: "1.5cm" gives x = 0 while y = 2 and
    // z = 3 are kept. The number is not cut off at the junk, and 1e999 does not turn into
    // infinity.
    const Row rows[] = {
        { "all present", { { "x", "1" }, { "y", "-2.5" }, { "z", "3e2" } }, { 1, -2.5, 300 }, true },
        { "no y", { { "x", "1.5" }, { "z", "-2" } }, { 1.5, 0, -2 }, false },
        { "no attributes", {}, { 0, 0, 0 }, false },
        { "empty x", { { "x", "" }, { "y", "2" }, { "z", "3" } }, { 0, 2, 3 }, false },
        { "text in z", { { "x", "1" }, { "y", "2" }, { "z", "abc" } }, { 1, 2, 0 }, false },
        { "trailing junk", { { "x", "1.5cm" }, { "y", "2" }, { "z", "3" } }, { 0, 2, 3 }, false },
        { "decimal comma", { { "x", "1,5" }, { "y", "2" }, { "z", "3" } }, { 0, 2, 3 }, false },
        { "nan", { { "x", "nan" }, { "y", "2" }, { "z", "3" } }, { 0, 2, 3 }, false },
        { "infinity", { { "x", "1" }, { "y", "inf" }, { "z", "-inf" } }, { 1, 0, 0 }, false },
        { "overflow", { { "x", "1e999" }, { "y", "2" }, { "z", "3" } }, { 0, 2, 3 }, false },
    };
    QDomDocument document;
    for (const Row& row : rows) {
        const QDomElement element = elementWith(document, row.attributes);
        // The flag starts as the opposite of the expected answer, so a reader that leaves it
        // untouched fails the row.
        bool complete = !row.complete;
        const Vec3d p = pointFromDOMElement(element, &complete);
        EXPECT_EQ(complete, row.complete) << row.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(p[i])) << row.name;
            EXPECT_EQ(p[i], row.expected[i]) << row.name << " coordinate " << i;
        }
        // The plain form reads the same point.
        const Vec3d plain = pointFromDOMElement(element);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(plain[i], row.expected[i]) << row.name << " (plain) coordinate " << i;
    }
}

// The reader looks only at the attributes, so a caller that cares about the element's kind must
// check the tag itself.
TEST(PointElement, TagIsNotChecked)
{
    QDomDocument document;
    const QDomElement element = pointDomElement(Vec3d(1, 2, 3), document, "Anything");
    const Vec3d p = pointFromDOMElement(element);
    EXPECT_EQ(p, Vec3d(1, 2, 3));
}

TEST(DoubleAttribute, FallbackAndValidity)
{
    struct Row {
        const char* name;
        const char* text; // nullptr: attribute absent
        double expected;
        bool ok;
    };
    // The fallback of -1 comes back for both absent and unreadable text, and only the flag
    // separates them: absent is fine, while an empty attribute is not.
    const Row rows[] = {
        { "absent", nullptr, -1, true },
        { "number", "2.25", 2.25, true },
        { "empty", "", -1, false },
        { "text", "wide", -1, false },
        { "nan", "nan", -1, false },
        { "infinity", "inf", -1, false },
    };
    QDomDocument document;
    for (const Row& row : rows) {
        QDomElement element = document.createElement("e");
        // A null text adds no attribute at all, whereas "" adds an empty one.
        if (row.text)
            element.setAttribute("scale", row.text);
        bool ok = !row.ok;
        EXPECT_EQ(doubleAttribute(element, "scale", -1, &ok), row.expected) << row.name;
        EXPECT_EQ(ok, row.ok) << row.name;
    }
    QDomElement element = document.createElement("e");
    setDoubleAttribute(element, "scale", 0.1);
    // 0.1 has no exact binary form, so equal bits show that enough digits were written.
    EXPECT_TRUE(sameBits(doubleAttribute(element, "scale", -1), 0.1));
}
