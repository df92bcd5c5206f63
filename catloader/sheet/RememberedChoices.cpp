/*
 * Keeps, in the user settings, the chosen header row and, for each list of headers, the columns
 * and default values chosen for it. Each list of headers gets its own settings group, named from a
 * hash of its compact JSON form. The JSON itself is stored in that group and compared on load. The
 * header row is stored as "auto" or a number, and each value is read back only when it is text.
 */
#include "sheet/RememberedChoices.h"

#include "zsettings/Settings.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace catloader {

namespace {

constexpr const char* HeaderRowValue = "Import/HeaderRow";

QString groupOf(const QStringList& headers) {
    return QStringLiteral("Columns/") + headersKey(headers);
}

QByteArray headersJson(const QStringList& headers) {
    return QJsonDocument(QJsonArray::fromStringList(headers)).toJson(QJsonDocument::Compact);
}

// A value kept as text; anything else (a value typed by hand of another
// kind) reads as empty.
QString text(const QSettings& s, const QString& name) {
    const QVariant v = s.value(name);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

std::optional<int> parseHeaderRow(const QString& text) {
    const QString t = text.trimmed();
    if (t == AutoHeaderRow || t.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) return 0;
    bool ok = false;
    const int row = t.toInt(&ok);
    // Only a plain decimal in 1..MaxHeaderRow counts: the QString::number check rejects forms such
    // as "+3" or "03" that toInt accepts.
    if (ok && row >= 1 && row <= MaxHeaderRow && QString::number(row) == t) return row;
    return std::nullopt;
}

QString savedHeaderRow() {
    const std::unique_ptr<QSettings> s = zavron::userSettings();
    const std::optional<int> row = parseHeaderRow(text(*s, HeaderRowValue));
    // A missing, non-text or unreadable saved value falls back to row 1.
    if (!row) return QStringLiteral("1");
    return *row == 0 ? AutoHeaderRow : QString::number(*row);
}

void saveHeaderRow(const QString& chooserText) {
    const std::optional<int> row = parseHeaderRow(chooserText);
    if (!row) return;
    const std::unique_ptr<QSettings> s = zavron::userSettings();
    s->setValue(HeaderRowValue, *row == 0 ? QStringLiteral("auto") : QString::number(*row));
}

// The first 16 hex digits of the SHA-1 of the JSON list, so the order and exact text of every
// header change the key.
QString headersKey(const QStringList& headers) {
    return QString::fromLatin1(
        QCryptographicHash::hash(headersJson(headers), QCryptographicHash::Sha1).toHex().left(16));
}

std::optional<RememberedChoices> loadChoices(const QStringList& headers) {
    const std::unique_ptr<QSettings> s = zavron::userSettings();
    s->beginGroup(groupOf(headers));
    // Two lists of headers with the same key are told apart by the list kept.
    if (text(*s, "Headers").toUtf8() != headersJson(headers)) return std::nullopt;
    RememberedChoices c;
    c.headers = headers;
    // A missing or invalid saved row reads as 1.
    c.headerRow = parseHeaderRow(text(*s, "HeaderRow")).value_or(1);
    for (const FieldInfo& f : FieldTable) {
        const QString header = text(*s, QString::fromLatin1(f.key));
        if (!header.isEmpty()) c.columns[f.field] = header;
    }
    c.defaultUnit = text(*s, "DefaultUnit");
    c.defaultWarranty = text(*s, "DefaultWarranty");
    c.defaultGroup = text(*s, "DefaultGroup");
    return c;
}

void saveChoices(const RememberedChoices& c) {
    const std::unique_ptr<QSettings> s = zavron::userSettings();
    // The group is removed first, so fields no longer chosen do not keep their earlier headers.
    s->remove(groupOf(c.headers));
    s->beginGroup(groupOf(c.headers));
    s->setValue("Headers", QString::fromUtf8(headersJson(c.headers)));
    s->setValue("HeaderRow", QString::number(c.headerRow));
    for (const auto& [field, header] : c.columns)
        s->setValue(QString::fromLatin1(fieldInfo(field).key), header);
    s->setValue("DefaultUnit", c.defaultUnit);
    s->setValue("DefaultWarranty", c.defaultWarranty);
    s->setValue("DefaultGroup", c.defaultGroup);
    s->endGroup();
    s->sync();
}

} // namespace catloader
