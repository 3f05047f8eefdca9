#include "TessalineUI/Typography.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QMutex>
#include <cmath>

namespace tessaline {

int lineHeightFor(double size) {
    return static_cast<int>(std::round(size * 1.2));
}

namespace {
QFont systemFont(int size, int weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

struct SerifFace {
    QString family;
    int registrations = 0;
};

SerifFace& serifFace() {
    static SerifFace face = [] {
        SerifFace made;
        for (const QString& path : Typography::serifFontFiles()) {
            if (!QFile::exists(path)) continue;
            const int id = QFontDatabase::addApplicationFont(path);
            ++made.registrations;
            if (id < 0) continue;
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                made.family = families.first();
                break;
            }
        }
        return made;
    }();
    return face;
}
}  // namespace

QFont Typography::textFont() {
    return systemFont(14, QFont::Normal);
}
QFont Typography::calloutFont() {
    return systemFont(calloutSize(), QFont::Normal);
}
QFont Typography::headingFont() {
    return systemFont(17, QFont::DemiBold);
}
QFont Typography::bodySemiboldFont() {
    return systemFont(bodySize(), QFont::DemiBold);
}
QFont Typography::bodyMediumFont() {
    return systemFont(bodySize(), QFont::Medium);
}

QStringList Typography::serifFontFiles() {
    QStringList files;
    if (QCoreApplication::instance())
        files << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvella/GeistSerif-Regular.ttf");
    files << QStringLiteral(":/TessalineUI/GeistSerif-Regular.ttf")
          << QStringLiteral("/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf");
    return files;
}

QString Typography::serifFontName() {
    (void)serifFace();
    return QStringLiteral("GeistSerif-Regular");
}

QString Typography::serifFamily() {
    const QString family = serifFace().family;
    return family.isEmpty() ? QStringLiteral("serif") : family;
}

int Typography::serifRegistrations() {
    return serifFace().registrations;
}

}  // namespace tessaline

#include "moc_Typography.cpp"
