#pragma once

#include <zlib.h>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

// Writes small tar archives by hand, so that tests can make entries no tool would write.
class TarBuilder {
public:
    // One header block; `size` defaults to the data's length. `sizeField` overrides the octal field.
    TarBuilder& entry(const QByteArray& name, char type, const QByteArray& data = {}, const QByteArray& prefix = {},
                      const QByteArray& sizeField = {}) {
        QByteArray header(512, '\0');
        header.replace(0, std::min<qsizetype>(name.size(), 100), name.left(100));
        header.replace(100, 8, QByteArray("0000644").append('\0'));
        QByteArray size = sizeField.isEmpty()
                              ? QByteArray::number(qlonglong(data.size()), 8).rightJustified(11, '0').append('\0')
                              : sizeField;
        header.replace(124, size.size(), size);
        header[156] = type;
        header.replace(257, 6, QByteArray("ustar").append('\0'));
        if (!prefix.isEmpty()) header.replace(345, prefix.size(), prefix);
        header.replace(148, 8, QByteArray(8, ' '));
        unsigned sum = 0;
        for (char c : header) sum += static_cast<unsigned char>(c);
        header.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0').append('\0'));
        bytes_ += header;
        bytes_ += data;
        if (data.size() % 512) bytes_ += QByteArray(512 - data.size() % 512, '\0');
        return *this;
    }
    TarBuilder& file(const QByteArray& name, const QByteArray& data) { return entry(name, '0', data); }
    TarBuilder& folder(const QByteArray& name) { return entry(name, '5'); }
    TarBuilder& pax(const QByteArray& records) { return entry("PaxHeaders/x", 'x', records); }
    TarBuilder& raw(const QByteArray& bytes) {
        bytes_ += bytes;
        return *this;
    }
    TarBuilder& end() {
        bytes_ += QByteArray(1024, '\0');
        return *this;
    }
    // Every file under `root` (relative names prefixed with `top`/), as a folder archive.
    TarBuilder& tree(const QString& root, const QByteArray& top) {
        folder(top + '/');
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            file(top + '/' + QDir(root).relativeFilePath(path).toUtf8(), f.readAll());
        }
        return *this;
    }
    const QByteArray& tar() const { return bytes_; }

    static QByteArray gzip(const QByteArray& data) {
        z_stream s{};
        deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))) + 64, '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        s.avail_in = uInt(data.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        deflate(&s, Z_FINISH);
        out.resize(qsizetype(s.total_out));
        deflateEnd(&s);
        return out;
    }
    QByteArray gz() const { return gzip(bytes_); }

private:
    QByteArray bytes_;
};
