#pragma once

#include <QFont>
#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// One step of a type scale: size in points, weight, and the line height where the scale has one.
struct TypeStyle {
    Q_GADGET
    QML_VALUE_TYPE(typeStyle)
    Q_PROPERTY(int size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(int lineHeight MEMBER lineHeight)
    Q_PROPERTY(bool rounded MEMBER rounded)
public:
    int size = 13;
    int weight = QFont::Normal;
    int lineHeight = 0;
    bool rounded = false;
    bool operator==(const TypeStyle&) const = default;
};

// 1.2 times the size, to the nearest whole point with halves away from zero.
int lineHeightFor(double size);

// The smaller scale (`Typography`) and the main scale of the views (`UITypography`), plus the
// shared font constants and the serif face.
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tessaline::TypeStyle title READ title CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle secondary READ secondary CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle label READ label CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle time READ time CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle displayTitle READ displayTitle CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle displaySubtitle READ displaySubtitle CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle displayBody READ displayBody CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle uiTitle READ uiTitle CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle body READ body CONSTANT)
    Q_PROPERTY(tessaline::TypeStyle caption READ caption CONSTANT)
    // Text styles of the platform that the Parts name (callout, subheadline, title 2 and 3).
    Q_PROPERTY(int calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(int subheadlineSize READ subheadlineSize CONSTANT)
    Q_PROPERTY(int title2Size READ title2Size CONSTANT)
    Q_PROPERTY(int title3Size READ title3Size CONSTANT)
    Q_PROPERTY(int bodySize READ bodySize CONSTANT)
    Q_PROPERTY(QFont textFont READ textFont CONSTANT)
    Q_PROPERTY(QFont calloutFont READ calloutFont CONSTANT)
    Q_PROPERTY(QFont headingFont READ headingFont CONSTANT)
    Q_PROPERTY(QFont bodySemiboldFont READ bodySemiboldFont CONSTANT)
    Q_PROPERTY(QFont bodyMediumFont READ bodyMediumFont CONSTANT)
    Q_PROPERTY(QString serifFontName READ serifFontName CONSTANT)
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)
public:
    using QObject::QObject;

    static TypeStyle title() { return {14, QFont::DemiBold, lineHeightFor(14)}; }
    static TypeStyle secondary() { return {12, QFont::Normal, lineHeightFor(12)}; }
    static TypeStyle label() { return {12, QFont::Medium, lineHeightFor(12)}; }
    static TypeStyle time() { return {10, QFont::Medium, lineHeightFor(10)}; }
    // The rounded form: medium weight at the style's size, whatever the style's own weight.
    Q_INVOKABLE static tessaline::TypeStyle rounded(const tessaline::TypeStyle& style) {
        return {style.size, QFont::Medium, style.lineHeight, true};
    }

    static TypeStyle displayTitle() { return {32, QFont::Bold}; }
    static TypeStyle displaySubtitle() { return {18, QFont::Normal}; }
    static TypeStyle displayBody() { return {14, QFont::Normal}; }
    static TypeStyle uiTitle() { return {14, QFont::DemiBold}; }
    static TypeStyle body() { return {13, QFont::Normal}; }
    static TypeStyle caption() { return {11, QFont::Normal}; }

    static int calloutSize() { return 12; }
    static int subheadlineSize() { return 11; }
    static int title2Size() { return 17; }
    static int title3Size() { return 15; }
    static int bodySize() { return 13; }

    static QFont textFont();
    static QFont calloutFont();
    static QFont headingFont();
    static QFont bodySemiboldFont();
    static QFont bodyMediumFont();

    // Registers the bundled serif face on first read; always "GeistSerif-Regular".
    static QString serifFontName();
    // The family the registered face goes by (a generic serif when the file is missing).
    static QString serifFamily();
    // Places searched for the face: the application's resources, then the system's copy.
    static QStringList serifFontFiles();
    static int serifRegistrations();

    Q_INVOKABLE static double scaled(double value) { return value; }
};

}  // namespace tessaline
