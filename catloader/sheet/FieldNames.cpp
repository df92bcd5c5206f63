/*
 * Chooses columns for open fields by comparing header texts with usual names in comparable form. A
 * field gets a header only when exactly one distinct header fits it and none of its fitting
 * headers also fits another open field.
 */
#include "sheet/FieldNames.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace catloader {

// Rows are found by key text, so a field without a row gets an empty list.
QStringList usualNames(Field field) {
    for (const UsualNames& row : UsualNamesTable)
        if (std::strcmp(row.key, fieldInfo(field).key) == 0)
            return QString::fromUtf8(row.names).split(u'|', Qt::SkipEmptyParts);
    return {};
}

// For example "Ед. изм." becomes "едизм" and "Штрих-код" becomes "штрихкод"; case folding comes
// first, so "Ё" also ends up as "е".
QString comparable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.toCaseFolded()) {
        if (c == u'ё')
            out += u'е';
        else if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

FieldMatches matchFields(const QStringList& headers, const std::map<Field, QString>& current,
                         const std::function<QStringList(Field)>& usual) {
    auto chosenText = [&](Field f) {
        const auto it = current.find(f);
        return it == current.end() ? QString() : it->second;
    };
    auto isOpen = [&](Field f) {
        const QString t = chosenText(f);
        return t.isEmpty() || t == NoData;
    };
    // Headers already chosen for closed fields are excluded by their exact text, not by their
    // comparable form.
    QSet<QString> taken;
    for (const Field f : AllFields)
        if (!isOpen(f)) taken.insert(chosenText(f));

    // The header texts that fit each open field.
    std::vector<std::pair<Field, QStringList>> fits;
    for (const Field f : AllFields) {
        if (!isOpen(f)) continue;
        QSet<QString> names;
        for (const QString& n : usual(f))
            names.insert(comparable(n));
        QStringList found;
        // Found keeps the order of headers, and a repeated header text is added once.
        for (const QString& h : headers)
            if (!taken.contains(h) && !found.contains(h) && names.contains(comparable(h))) found << h;
        if (!found.isEmpty()) fits.emplace_back(f, found);
    }

    FieldMatches result;
    for (const auto& [field, found] : fits) {
        bool shared = false;
        for (const auto& [other, otherFound] : fits)
            if (other != field && std::any_of(found.begin(), found.end(),
                                              [&](const QString& h) { return otherFound.contains(h); }))
                shared = true;
        // Two fitting headers, such as "Наименование" and "Название" for the name, make the field
        // ambiguous; a field with no fitting header is in neither list.
        if (found.size() == 1 && !shared)
            result.chosen.emplace_back(field, found.front());
        else
            result.ambiguous.push_back(field);
    }
    return result;
}

} // namespace catloader
