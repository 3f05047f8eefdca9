#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace corvella {

// Case- and diacritic-blind form of a text, for the substring tests of `Note::matches`.
QString foldedForMatching(const QString& text);
// Line feed, carriage return, vertical tab, form feed, next line, line and paragraph separators.
bool isLineBreak(QChar c);
// A title as kept from outside callers (the command line, D-Bus, the browser bridge, a remote assistant):
// one line, each line break (a CR LF pair as one) and tab a space, every other control character left out,
// trimmed.
QString plainTitle(const QString& text);
// A query holding a line break is sought in the note's whole searchable text.
bool holdsLineBreak(const QString& text);
// A needle sought in many long texts, as `text.contains(needle)` does code unit for code unit, but
// quick over the folded texts that a search scans at every keystroke. Texts that fit Latin-1 may
// be held one byte per code unit, which halves what a scan reads.
class TextPattern {
public:
    explicit TextPattern(const QString& needle);
    static bool isLatin1(QStringView text);
    bool foundIn(QStringView text) const;
    // `text` holds the Latin-1 code units of a text; false when the needle does not fit Latin-1.
    bool foundInLatin1(QByteArrayView text) const;

    struct Probe {
        qsizetype rare = 0;
        qsizetype other = 0;
    };

private:
    QString wide_;
    QByteArray latin1_;
    bool fitsLatin1_ = false;
    Probe wideProbe_, latin1Probe_;
};

}  // namespace corvella
