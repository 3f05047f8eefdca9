#include "Corvella/taskviews/SpacesGroupModel.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/taskviews/TaskViewsServices.h"

#include <QCoreApplication>

namespace corvella {

namespace {
// No English catalogue is loaded, so the singular is spelled out here.
QString spaceNoteCount(qsizetype count) {
    return count == 1 ? QCoreApplication::translate("SpacesGroup", "1 note")
                      : QCoreApplication::translate("SpacesGroup", "%1 notes").arg(count);
}
}  // namespace

namespace {

std::optional<QString> noneIfEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

const QList<SpaceSwatch>& SpaceSwatch::palette() {
    static const QList<SpaceSwatch> swatches{{u"spectral"_qs, u"#F03C2E"_qs}, {u"ruri"_qs, u"#2E6FD8"_qs},
                                             {u"asagi"_qs, u"#00A3AF"_qs},    {u"ai"_qs, u"#5AA0E6"_qs},
                                             {u"sango"_qs, u"#D9483F"_qs},    {u"shu"_qs, u"#C43B12"_qs},
                                             {u"akane"_qs, u"#E06A6E"_qs},    {u"sakura"_qs, u"#E05A82"_qs},
                                             {u"yamabuki"_qs, u"#B87200"_qs}, {u"sumi"_qs, u"#6E6E76"_qs}};
    return swatches;
}

SpacesGroupModel::SpacesGroupModel(QObject* parent)
    : SpacesGroupModel(TaskViewsServices::current().notesOfSpaces(), parent) {}

SpacesGroupModel::SpacesGroupModel(NotesLibrary& library, QObject* parent) : QObject(parent), library_(&library) {
    connect(library_, &NotesLibrary::spacesChanged, this, &SpacesGroupModel::changed);
    connect(library_, &NotesLibrary::notesChanged, this, &SpacesGroupModel::changed);
}

QVariantList SpacesGroupModel::spaces() const {
    QVariantList out;
    for (const Space& s : library_->spaces()) {
        const auto color = colorFromHex(s.color);
        out.append(QVariantMap{
            {u"id"_qs, RecordCoders::encodeUuid(s.id)},
            {u"name"_qs, s.name},
            {u"description"_qs, s.description.value_or(QString())},
            {u"color"_qs, color ? QVariant(*color) : QVariant()},
            {u"count"_qs, spaceNoteCount(library_->countNotesInSpace(s.id))}});
    }
    return out;
}

QVariantList SpacesGroupModel::paletteList() {
    QVariantList out;
    for (const SpaceSwatch& s : SpaceSwatch::palette())
        out.append(QVariantMap{{u"ramp"_qs, s.ramp}, {u"hex"_qs, s.hex}});
    return out;
}

QString SpacesGroupModel::renaming() const {
    return renaming_ ? RecordCoders::encodeUuid(*renaming_) : QString();
}

void SpacesGroupModel::create() {
    if (!canCreate()) return;
    const auto created =
        library_->createSpace(newName_, Space::normalizedDescription(newDescription_), noneIfEmpty(newColor_));
    if (!created) {
        problem_ = tr("A Space with that name already exists.");
    } else {
        problem_.clear();
        newName_.clear();
        newDescription_.clear();
        newColor_.clear();
    }
    emit changed();
}

void SpacesGroupModel::startRename(const QString& id) {
    const auto uuid = RecordCoders::decodeUuid(id);
    if (!uuid) return;
    for (const Space& s : library_->spaces())
        if (s.id == *uuid) {
            renameText_ = s.name;
            renameDescription_ = s.description.value_or(QString());
            renameColor_ = s.color.value_or(QString());
            renaming_ = s.id;
            emit changed();
            return;
        }
}

void SpacesGroupModel::commitRename() {
    if (!renaming_) return;
    const QUuid id = *renaming_;
    renaming_.reset();
    const auto name = Space::normalizedName(renameText_);
    if (!name) {
        emit changed();
        return;
    }
    for (const Space& other : library_->spaces())
        if (other.id != id && other.name.compare(*name, Qt::CaseInsensitive) == 0) {
            problem_ = tr("A Space with that name already exists.");
            emit changed();
            return;
        }
    for (Space s : library_->spaces())
        if (s.id == id) {
            s.name = *name;
            s.description = Space::normalizedDescription(renameDescription_);
            s.color = noneIfEmpty(renameColor_);
            problem_.clear();
            library_->updateSpace(s);
            break;
        }
    emit changed();
}

void SpacesGroupModel::move(const QString& id, int offset) {
    const auto uuid = RecordCoders::decodeUuid(id);
    if (!uuid) return;
    const QList<Space>& list = library_->spaces();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == *uuid) {
            library_->moveSpace(*uuid, std::max<qsizetype>(0, i + offset));
            return;
        }
}

void SpacesGroupModel::remove(const QString& id) {
    if (const auto uuid = RecordCoders::decodeUuid(id)) library_->deleteSpace(*uuid);
}

QString SpacesGroupModel::toggledColor(const QString& current, const QString& tapped) {
    return current == tapped ? QString() : tapped;
}

}  // namespace corvella

#include "moc_SpacesGroupModel.cpp"
